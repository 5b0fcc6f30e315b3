/*
 * Follows a coroutine Thread from before its start to its destruction, with a scheduler run
 * directly by each test. Threads are set up first and act once run() is called, which returns when
 * the work is over or throws what escaped an action.
 */
#include "sched/core/thread.hh"

#include <gtest/gtest.h>

#include <stdexcept>

#include "helpers.hh"
#include "sched/core/wait.hh"

namespace sched {
namespace {

TEST(Thread, ExceptionEscapingTheActionIsKeptAndWaitersSeeANormalEnd) {
  Scheduler scheduler;
  bool waiter_woke = false;
  Thread* failing_thread = nullptr;
  new Thread(
      scheduler, "waiter",
      [&] {
        // Read when the waiter runs, by which time the pointer has been set; reading it before
        // scheduler.run() would give null.
        Thread& failing = *failing_thread;
        // The escaping exception also ends the loop, so the waiter may be woken normally or be
        // terminated. In both cases the failing thread must already be done, and its runtime_error
        // must not arrive here.
        try {
          wait(failing);
          waiter_woke = true;
        } catch (const Terminate&) {
          waiter_woke = failing.done();
        }
      },
      true);
  Thread failing(scheduler, "failing", [] {
    sched::yield();
    throw std::runtime_error("oops");
  });
  failing_thread = &failing;
  EXPECT_THROW(scheduler.run(), std::runtime_error);
  EXPECT_TRUE(waiter_woke);
  EXPECT_TRUE(failing.done());
  EXPECT_TRUE(failing.exception());
}

TEST(Thread, PrintsItsName) {
  Scheduler scheduler;
  Thread thread(scheduler, "printed", [] {});
  EXPECT_EQ("Thread printed", thread.stringify());
  EXPECT_EQ("printed", thread.name());
  scheduler.run();
  EXPECT_TRUE(thread.done());
}

TEST(Thread, RaiseBeforeStartSkipsTheAction) {
  Scheduler scheduler;
  bool ran = false;
  Thread thread(scheduler, "raised", [&] { ran = true; });
  // The Terminate is pending before the first step, so the action is never entered. It counts as a
  // normal end: exception() stays empty.
  thread.raise(std::make_exception_ptr(Terminate("raised")));
  scheduler.run();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(thread.exception());
}

// The single sleep accounts for one freeze and one unfreeze. The counters live outside the block
// because the destruction signal is counted as the thread goes away at its end.
TEST(Thread, SignalsAroundItsLife) {
  int released = 0, destructed = 0, frozen = 0, unfrozen = 0;
  {
    Scheduler scheduler;
    Thread thread(scheduler, "observed", [] { sched::sleep(duration_milliseconds(1)); });
    thread.signal_released().connect([&] { ++released; });
    thread.signal_destructed().connect([&] { ++destructed; });
    thread.signal_frozen().connect([&] { ++frozen; });
    thread.signal_unfrozen().connect([&](const std::string&) { ++unfrozen; });
    scheduler.run();
  }
  EXPECT_EQ(1, released);
  EXPECT_EQ(1, destructed);
  EXPECT_EQ(1, frozen);
  EXPECT_EQ(1, unfrozen);
}

}  // namespace
}  // namespace sched
