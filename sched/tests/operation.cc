/*
 * Runs operations inside coroutines and checks the ways run can end: completion, timeout,
 * termination and a raised error. Sleep operations use real timers, while a hand-driven operation
 * ends when another coroutine calls done or the runner is terminated.
 */
#include "sched/core/operation.hh"

#include <gtest/gtest.h>

#include "helpers.hh"
#include "sched/core/wait.hh"
#include "sched/sync/signal.hh"

namespace sched {
namespace {

TEST(SleepOperation, ZeroSleepCompletes) {
  testing::run_coroutine([] {
    SleepOperation sleep(scheduler(), Duration(0));
    EXPECT_TRUE(sleep.run());
  });
}

TEST(SleepOperation, TimeoutShorterThanTheSleepReturnsFalseAndRaisesNothing) {
  testing::run_coroutine([] {
    SleepOperation sleep(scheduler(), duration_hours(1));
    EXPECT_FALSE(sleep.run(duration_milliseconds(2)));
    // The aborted timer's completion arrives later and wakes nobody.
    sched::sleep(duration_milliseconds(1));
    EXPECT_FALSE(sleep.exception());
  });
}

TEST(SleepOperation, ExpiryCountsFromConstruction) {
  testing::run_coroutine([] {
    SleepOperation sleep(scheduler(), duration_milliseconds(5));
    // The 5 ms expiry passes during this 10 ms sleep, so the run below returns true at once
    // instead of using its one-hour limit.
    sched::sleep(duration_milliseconds(10));
    const auto before = Clock::now();
    EXPECT_TRUE(sleep.run(duration_hours(1)));
    EXPECT_LT(Clock::now() - before, std::chrono::hours(1));
    EXPECT_EQ("sleep for 00:00:00.005000", sleep.stringify());
  });
}

// An operation whose work the test completes by hand.
struct ManualOperation : Operation {
  int aborted = 0;
  // Starts nothing, so a coroutine in run stays blocked until the test acts.
  void _start() override {}
  void _abort() override { ++aborted; }
};

TEST(Operation, TerminationAbortsTheOperationBeforeItPropagates) {
  int aborted = -1;
  testing::run_coroutine([&] {
    Thread runner("runner", [&] {
      ManualOperation operation;
      try {
        operation.run();
      } catch (...) {
        // The operation is a local of the runner, so its count is copied out before the rethrow
        // destroys it.
        aborted = operation.aborted;
        throw;
      }
    });
    // The runner must be blocked in run before it is terminated, or there would be no operation to
    // abort.
    testing::let_others_run();
    runner.terminate_now();
  });
  EXPECT_EQ(1, aborted);
}

TEST(Operation, DoneWakesTheWaiterAndFinishedOperationHasNoWait) {
  testing::run_coroutine([] {
    ManualOperation operation;
    new Thread(
        "completer", [&] { operation.done(); }, true);
    EXPECT_TRUE(operation.run());
    EXPECT_FALSE(operation.running());
    EXPECT_TRUE(wait_for(operation, duration_milliseconds(1)));
    EXPECT_EQ(0, operation.aborted);
  });
}

TEST(Operation, ErrorRaisedIntoTheOperationComesOutOfRun) {
  testing::run_coroutine([] {
    ManualOperation operation;
    new Thread(
        "failer",
        [&] {
          // The error is stored first, so it is in place when done wakes the waiter and run throws
          // it.
          operation._raise<TimerError>("timer broke");
          operation.done();
        },
        true);
    EXPECT_THROW(operation.run(), TimerError);
  });
}

}  // namespace
}  // namespace sched
