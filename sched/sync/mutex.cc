/*
 * Implements a coroutine lock on top of waiting: a free mutex is taken inside _wait() without
 * suspending.
 */
#include "sched/sync/mutex.hh"

#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "vimo/core/assert.hh"

namespace sched {

Mutex::Mutex() : Waitable(std::string()) {}

bool Mutex::_wait(Thread& thread) {
  if (!locked_) {
    locked_ = true;
    return false;
  }
  return Waitable::_wait(thread);
}

bool Mutex::release() {
  VIMO_ASSERT(locked_);
  // On a handover locked_ stays true, so no other coroutine can take the mutex before the woken
  // waiter resumes.
  if (_signal_one() != nullptr) return true;
  locked_ = false;
  return false;
}

Mutex::Lock::Lock(Mutex& mutex) : mutex_(&mutex) {
  Scheduler* s = current_scheduler();
  VIMO_ASSERT(s != nullptr);
  VIMO_ASSERT(s->current() != nullptr);
  s->current()->wait(mutex);
}

Mutex::Lock::~Lock() { mutex_->release(); }

}  // namespace sched
