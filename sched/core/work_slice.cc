/*
 * Makes long work yield whenever its time slice has run out, measured against a deadline that step
 * checks and renews.
 */
#include "sched/core/work_slice.hh"

#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("sched.WorkSlice");

namespace sched {

WorkSlice::WorkSlice(Duration length) : length_(length), until_(deadline_after(length)) {}

void WorkSlice::step() {
  if (Clock::now() < until_) return;
  Scheduler* scheduler = current_scheduler();
  Thread* thread = scheduler ? scheduler->current() : nullptr;
  if (thread != nullptr) {
    VIMO_LOG(3, "%s gives the thread back after %s", *thread, duration_string(length_));
    ++yields_;
    scheduler->poll_after_pass();
    thread->yield();
  }
  // Renewed after the yield, so time spent in other coroutines does not count against the next
  // slice.
  until_ = deadline_after(length_);
}

}  // namespace sched
