/*
 * Drives the scheduler's loop and checks the order in which coroutines run, how failures leave
 * run, and how timers, C signals and the dump behave. Coroutines are queued before the loop
 * starts, and locals captured by reference carry what they saw to the checks after it. A Signal
 * that nobody sends keeps a coroutine blocked until the scheduler terminates it, which it sees as
 * a Terminate exception.
 */
#include "sched/core/scheduler.hh"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>

#include "helpers.hh"
#include "sched/core/wait.hh"
#include "sched/sync/signal.hh"

namespace sched {
namespace {

TEST(Scheduler, RunWithoutCoroutinesReturns) {
  Scheduler scheduler;
  bool handler_ran = false;
  // The handler is posted before the loop starts, so run has to poll at least once even though
  // there is no coroutine to wait for.
  boost::asio::post(scheduler.io_service(), [&] { handler_ran = true; });
  scheduler.run();
  EXPECT_TRUE(handler_ran);
  EXPECT_TRUE(scheduler.done());
}

TEST(Scheduler, NewCoroutinesStartInTheNextPassAfterTheRunningOnes) {
  std::vector<std::string> order;
  Scheduler scheduler;
  new Thread(
      scheduler, "a",
      [&] {
        order.push_back("a1");
        // "c" is created before "a" yields, yet starts after "a" resumes: the first pass gives a1
        // and b, the second a2 and c.
        new Thread(
            "c", [&] { order.push_back("c"); }, true);
        sched::yield();
        order.push_back("a2");
      },
      true);
  new Thread(
      scheduler, "b", [&] { order.push_back("b"); }, true);
  scheduler.run();
  EXPECT_EQ((std::vector<std::string>{"a1", "b", "a2", "c"}), order);
}

// The first failure stops everything, every other coroutine still runs its
// clean-up, and `run` reports the first failure, not a later one.
TEST(Scheduler, FirstFailureIsRethrownAfterEveryoneEnded) {
  int cleanups = 0;
  Scheduler scheduler;
  Signal never;
  for (int i = 0; i < 2; ++i)
    new Thread(
        scheduler, "bystander",
        [&] {
          // The destructor counts while the stack unwinds, so a total of 2 shows that both
          // bystanders were unwound and not just dropped.
          struct Cleanup {
            int& n;
            ~Cleanup() { ++n; }
          } cleanup{cleanups};
          never.wait();
        },
        true);
  new Thread(
      scheduler, "late failure",
      [&] {
        try {
          never.wait();
        } catch (const Terminate&) {
          // Replaces the termination with an error of its own while the scheduler is already
          // stopping; run must still report "first".
          throw std::runtime_error("second");
        }
      },
      true);
  new Thread(
      scheduler, "failure",
      [] {
        sched::yield();
        throw std::runtime_error("first");
      },
      true);
  try {
    scheduler.run();
    FAIL() << "run did not rethrow";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("first", e.what());
  }
  EXPECT_EQ(2, cleanups);
}

// A handler that throws while the loop blocks is handled like one that
// throws during polling: the loop terminates everyone and ends normally.
TEST(Scheduler, HandlerFailureDuringBlockingWaitEndsTheLoopCleanly) {
  Scheduler scheduler;
  Signal never;
  bool terminated = false;
  new Thread(
      scheduler, "blocked",
      [&] {
        try {
          never.wait();
        } catch (const Terminate&) {
          terminated = true;
          throw;
        }
      },
      true);
  // The only coroutine is blocked, so after 10 ms the loop is expected to be in its blocking wait,
  // and only another thread can bring it a handler then.
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    boost::asio::post(scheduler.io_service(), [] { throw std::runtime_error("handler"); });
  });
  EXPECT_THROW(scheduler.run(), std::runtime_error);
  // Destroying a thread that is still joinable would end the program, so the join comes before the
  // test leaves.
  poster.join();
  EXPECT_TRUE(terminated);
}

TEST(Scheduler, RegistryKnowsTheSchedulerOnlyInsideItsLoop) {
  EXPECT_EQ(nullptr, current_scheduler());
  Scheduler scheduler;
  Scheduler* inside = nullptr;
  new Thread(
      scheduler, "probe", [&] { inside = current_scheduler(); }, true);
  scheduler.run();
  EXPECT_EQ(&scheduler, inside);
  EXPECT_EQ(nullptr, current_scheduler());
}

TEST(Scheduler, RunLaterAndEvery) {
  std::vector<std::string> order;
  testing::run_coroutine([&] {
    Scheduler& s = scheduler();
    s.run_later([&] { order.push_back("later"); }, "later", duration_milliseconds(1));
    int ticks = 0;
    Signal ticked;
    // The test owns the ticker. It must end it before deleting it, and do both before ticks and
    // ticked, which the action captures, go out of scope.
    Thread* ticker = s.every(
        [&] {
          ++ticks;
          ticked.signal();
        },
        "ticker", duration_milliseconds(1), false);
    while (ticks < 3) ticked.wait();
    ticker->terminate_now();
    delete ticker;
    sched::sleep(duration_milliseconds(5));
    order.push_back("end");
  });
  EXPECT_EQ((std::vector<std::string>{"later", "end"}), order);
}

TEST(Scheduler, CreateKeepsASharedCoroutineAliveUntilDone) {
  std::weak_ptr<Thread> weak;
  Scheduler scheduler;
  bool ran = false;
  // Only a weak pointer is kept here, so the coroutine survives this statement only because
  // something on the scheduler's side shares it. That share must be gone when run returns.
  weak = Thread::create(scheduler, "shared", [&] { ran = true; });
  EXPECT_FALSE(weak.expired());
  scheduler.run();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(weak.expired());
}

// A C signal reaches a handler coroutine; once the scheduler is gone the
// signal's default action is back.
TEST(Scheduler, SignalIsDeliveredToAHandlerCoroutine) {
  bool handled = false;
  {
    Scheduler scheduler;
    Signal got;
    new Thread(
        scheduler, "main",
        [&] {
          scheduler.signal_handle(SIGUSR1, [&] {
            handled = true;
            got.signal();
          });
          // Main does not suspend between raising and waiting, so the handler coroutine cannot
          // signal got too early, which would be lost as a Signal is not remembered.
          std::raise(SIGUSR1);
          EXPECT_TRUE(wait_for(got, duration_seconds(30)));
        },
        true);
    scheduler.run();
  }
  EXPECT_TRUE(handled);
  struct sigaction now {};
  // With a null new action sigaction only reads the current one. The scheduler was destroyed at
  // the end of the block above.
  ASSERT_EQ(0, sigaction(SIGUSR1, nullptr, &now));
  EXPECT_EQ(SIG_DFL, now.sa_handler);
  struct sigaction pipe {};
  ASSERT_EQ(0, sigaction(SIGPIPE, nullptr, &pipe));
  // Unlike SIGUSR1, SIGPIPE is still ignored after the scheduler is gone.
  EXPECT_EQ(SIG_IGN, pipe.sa_handler);
}

TEST(Scheduler, DumpListsTheCoroutines) {
  std::string dump;
  testing::run_coroutine([&] {
    Signal never;
    Thread* blocked = new Thread(
        "blocked one", [&] { never.wait(); }, true);
    // Gives the coroutine time to reach its wait, so that the dump shows it as frozen.
    testing::let_others_run();
    std::ostringstream out;
    scheduler().dump(out);
    dump = out.str();
    blocked->terminate();
  });
  EXPECT_NE(std::string::npos, dump.find("blocked one"));
  EXPECT_NE(std::string::npos, dump.find("frozen"));
}

}  // namespace
}  // namespace sched
