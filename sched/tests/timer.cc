/*
 * Checks that a Timer runs its action once when due, and that cancelling or destroying it stops a
 * pending or running action. Waiters are woken in either case.
 */
#include "sched/core/timer.hh"

#include <gtest/gtest.h>

#include "helpers.hh"
#include "sched/core/wait.hh"

namespace sched {
namespace {

TEST(Timer, RunsItsActionOnceAndWakesWaitersAfterIt) {
  int runs = 0;
  bool action_ended_first = false;
  testing::run_coroutine([&] {
    // The yield stretches the action over more than one pass, so a waiter woken at expiry instead
    // of after the action would still see runs at 0.
    Timer timer("tick", duration_milliseconds(1), [&] {
      sched::yield();
      ++runs;
    });
    wait(timer);
    action_ended_first = runs == 1;
    EXPECT_TRUE(timer.finished());
    EXPECT_TRUE(wait_for(timer, duration_milliseconds(1)));
  });
  EXPECT_EQ(1, runs);
  EXPECT_TRUE(action_ended_first);
}

TEST(Timer, CancelledTimerNeverRuns) {
  bool ran = false;
  testing::run_coroutine([&] {
    Timer timer("never", duration_hours(1), [&] { ran = true; });
    new Thread(
        "canceller", [&] { timer.cancel(); }, true);
    // The timer is an hour away, so this wait returns in time only because of the cancellation.
    wait(timer);
    EXPECT_TRUE(timer.finished());
  });
  EXPECT_FALSE(ran);
}

TEST(Timer, DestroyingAnArmedTimerWaitsForTheCancellation) {
  bool ran = false;
  testing::run_coroutine([&] {
    {
      // Destroyed at once while still armed; its destructor must leave nothing that could run the
      // action later.
      Timer timer("armed", duration_hours(1), [&] { ran = true; });
    }
  });
  EXPECT_FALSE(ran);
}

TEST(Timer, CancelTerminatesARunningAction) {
  bool cut_short = true;
  testing::run_coroutine([&] {
    Timer timer("long", Duration(0), [&] {
      sched::sleep(duration_hours(1));
      cut_short = false;
    });
    // Gives the timer, due immediately, time to start its action and enter the long sleep.
    // cut_short turns false only if that sleep returns normally.
    sched::sleep(duration_milliseconds(2));
    timer.cancel_now();
    EXPECT_TRUE(timer.finished());
  });
  EXPECT_TRUE(cut_short);
}

}  // namespace
}  // namespace sched
