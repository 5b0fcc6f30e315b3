#include "sched/core/work_slice.hh"

#include <gtest/gtest.h>

#include <chrono>

#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"

namespace sched {
namespace {

// Busy for `span` on the calling thread, as a step of real work is.
void work_for(std::chrono::microseconds span) {
  const auto until = Clock::now() + span;
  while (Clock::now() < until) {
  }
}

TEST(WorkSlice, LongWorkLetsATimerAndAnotherCoroutineInBetweenItsSteps) {
  Scheduler scheduler;
  bool woke = false;
  bool work_ended_by_the_wake = false;
  std::uint32_t yields = 0;
  new Thread(
      scheduler, "sleeper",
      [&] {
        sched::sleep(duration_milliseconds(5));
        woke = true;
      },
      true);
  new Thread(
      scheduler, "work",
      [&] {
        // Without a turn for the timer the work would run to its own limit.
        const auto limit = deadline_after(duration_seconds(30));
        WorkSlice slice;
        while (!woke && Clock::now() < limit) {
          slice.step();
          work_for(std::chrono::microseconds(200));
        }
        work_ended_by_the_wake = woke;
        yields = slice.yields();
      },
      true);
  scheduler.run();
  EXPECT_TRUE(work_ended_by_the_wake);
  // The timer is due at the first turn given (after a slice, past its 5
  // ms) and the sleeper runs at the next: not after the many turns that
  // short steps would take before the timers' next poll.
  EXPECT_GE(yields, 1u);
  EXPECT_LE(yields, 3u);
  // Outside a coroutine there is nobody to give way to.
  WorkSlice outside(Duration(0));
  outside.step();
  EXPECT_EQ(0u, outside.yields());
}

}  // namespace
}  // namespace sched
