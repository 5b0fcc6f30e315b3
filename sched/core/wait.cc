/*
 * Lets code inside a coroutine wait, sleep and yield without naming its thread object: each call
 * looks up the current coroutine of the calling thread's scheduler and passes the request on. On
 * top of that, wait_uninterrupted repeats a wait until it completes, and end_uninterrupted hands a
 * termination caught meanwhile back to the coroutine.
 */
#include "sched/core/wait.hh"

#include "sched/core/scheduler.hh"
#include "sched/exceptions.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("sched.wait");

namespace sched {

namespace {

// Asserts that a scheduler and a running coroutine exist, so the functions built on it cannot be
// used from plain thread code.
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

namespace {

// `waiting` starts from its beginning after every interruption, so it must be repeatable. Each
// termination nests one call deeper; with two of them, the first is kept in `termination` and the
// second only restarts the wait.
void wait_on(const std::function<void()>& waiting, std::exception_ptr& termination) {
  while (true) {
    try {
      waiting();
      return;
    } catch (const Terminate&) {
      VIMO_LOG(2, "terminated while it waits for an end");
      if (!termination) termination = std::current_exception();
      // Waiting on inside the handler tells the scheduler that the
      // termination is being dealt with, so it does not raise it again.
      wait_on(waiting, termination);
      return;
    } catch (...) {
      VIMO_LOG(2, "interrupted while it waits for an end: %s", vimo::exception_string());
    }
  }
}

}  // namespace

std::exception_ptr wait_uninterrupted(const std::function<void()>& waiting) {
  std::exception_ptr termination;
  wait_on(waiting, termination);
  return termination;
}

void end_uninterrupted(const std::function<void()>& ending) {
  const std::exception_ptr termination = wait_uninterrupted(ending);
  if (!termination) return;
  Scheduler* s = current_scheduler();
  Thread* me = s != nullptr ? s->current() : nullptr;
  VIMO_ASSERT(me != nullptr);
  VIMO_LOG(2, "%s ends once what it ends is gone", *me);
  // Raised only now, after `ending` has completed, so that the termination cannot cut it short.
  me->raise(termination);
}

Thread* run_background(const std::string& name, const std::function<void()>& action) {
  Scheduler* s = current_scheduler();
  VIMO_ASSERT(s != nullptr);
  return s->run_background(name, action);
}

}  // namespace sched
