/*
 * Makes coroutines wait on a Signal and checks who wakes, in which order and with which error.
 * Waiters have to be queued before the signal is sent, so the tests let them run first or start
 * the sender last.
 */
#include "sched/sync/signal.hh"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "helpers.hh"
#include "sched/core/wait.hh"

namespace sched {
namespace {

TEST(Signal, IsNotRememberedAndWakesInArrivalOrder) {
  std::vector<int> order;
  Scheduler scheduler;
  Signal signal("s");
  int emitted = 0;
  // Counts each emission, with or without a waiter: the first signal below wakes nobody and
  // returns false, yet emitted becomes 1.
  signal.signaled().connect([&] { ++emitted; });
  new Thread(
      scheduler, "main",
      [&] {
        EXPECT_FALSE(signal.signal());
        EXPECT_EQ(1, emitted);
        for (int i = 0; i < 3; ++i)
          new Thread(
              "waiter",
              [&, i] {
                signal.wait();
                order.push_back(i);
              },
              true);
        testing::let_others_run();
        EXPECT_EQ(3u, signal.waiters().size());
        // Takes only waiter 0 from the queue of three, so wake_all later reports 2 and the order
        // ends as 0, 1, 2.
        EXPECT_TRUE(signal.signal_one());
        testing::let_others_run();
        EXPECT_EQ((std::vector<int>{0}), order);
        EXPECT_EQ(2u, signal.wake_all());
        testing::let_others_run();
        EXPECT_EQ((std::vector<int>{0, 1, 2}), order);
      },
      true);
  scheduler.run();
}

TEST(Signal, RaisedErrorReachesEveryWokenWaiterAndIsClearedAfter) {
  int errors = 0;
  Scheduler scheduler;
  Signal signal;
  for (int i = 0; i < 2; ++i)
    new Thread(
        scheduler, "waiter",
        [&] {
          try {
            signal.wait();
          } catch (const std::runtime_error&) {
            ++errors;
          }
        },
        true);
  new Thread(
      scheduler, "raiser",
      [&] {
        // The error is stored here and handed out by signal, which clears it before either waiter
        // has resumed. Both must still receive it.
        signal.raise(std::make_exception_ptr(std::runtime_error("x")));
        signal.signal();
        EXPECT_FALSE(signal.exception());
      },
      true);
  scheduler.run();
  EXPECT_EQ(2, errors);
}

TEST(Signal, PrintsItsNameOrAddress) {
  EXPECT_EQ("Signal ready", Signal("ready").stringify());
  // The address differs between runs, so only the start of the text is compared.
  EXPECT_EQ(0u, Signal().stringify().find("Signal 0x"));
}

TEST(Waitable, RaiseBuildsTheExceptionOfTheGivenClass) {
  Signal signal;
  signal._raise<Timeout>(duration_seconds(2));
  // A second raise replaces the stored error, so the rethrow gives Terminate and not Timeout.
  signal._raise<Terminate>("later one wins");
  try {
    std::rethrow_exception(signal.exception());
  } catch (const Terminate& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("later one wins"));
  }
}

}  // namespace
}  // namespace sched
