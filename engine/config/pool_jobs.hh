#pragma once
// Blocking work of the engine's file savers: on the pool from a coroutine,
// at once elsewhere.
#include <functional>

#include "sched/core/background.hh"
#include "sched/core/scheduler.hh"

namespace engine {

/// Whether the caller is a coroutine, which may wait for the pool.
inline bool in_coroutine() {
  const sched::Scheduler* scheduler = sched::current_scheduler();
  return scheduler && scheduler->current();
}

/// Runs `job` on the pool when the caller may wait for it (suspends), else
/// at once on the calling thread; rethrows what it threw.
inline void run_job(const std::function<void()>& job) {
  if (in_coroutine())
    sched::background(job);
  else
    job();
}

}  // namespace engine
