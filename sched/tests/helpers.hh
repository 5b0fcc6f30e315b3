#pragma once
// Small helpers shared by the scheduler tests.

#include <functional>
#include <string>

#include "sched/scheduler.hh"
#include "sched/wait.hh"

namespace sched {
namespace testing {

// Runs `action` as the one coroutine of a fresh scheduler, to its end.
inline void run_coroutine(const std::function<void()>& action) {
  Scheduler scheduler;
  new Thread(scheduler, "test", action, true);
  scheduler.run();
}

// From a coroutine: lets coroutines made just before run to their first
// wait. New coroutines start after the running ones, so one yield is not
// enough.
inline void let_others_run() {
  sched::yield();
  sched::yield();
}

}  // namespace testing
}  // namespace sched
