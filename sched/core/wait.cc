#include "sched/core/wait.hh"

#include "sched/core/scheduler.hh"
#include "vimo/core/assert.hh"

namespace sched {

namespace {

Thread& current_thread() {
  Scheduler* s = current_scheduler();
  VIMO_ASSERT(s != nullptr);
  VIMO_ASSERT(s->current() != nullptr);
  return *s->current();
}

}  // namespace

bool wait_for(Waitable& waitable, OptionalDuration timeout) {
  return current_thread().wait(waitable, timeout);
}

bool wait_for(const std::vector<Waitable*>& waitables, OptionalDuration timeout) {
  return current_thread().wait(waitables, timeout);
}

void wait(Waitable& waitable) { wait_for(waitable); }

void wait(const std::vector<Waitable*>& waitables) { wait_for(waitables); }

void sleep(const Duration& duration) { current_thread().sleep(duration); }

void yield() { current_thread().yield(); }

Thread* run_background(const std::string& name, const std::function<void()>& action) {
  Scheduler* s = current_scheduler();
  VIMO_ASSERT(s != nullptr);
  return s->run_background(name, action);
}

}  // namespace sched
