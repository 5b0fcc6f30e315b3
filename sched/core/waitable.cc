/*
 * Keeps the coroutines waiting on an object in arrival order and wakes them. Coroutines enter
 * through _wait and leave either by being woken or through _unwait. An exception stored by raise
 * stays until the next wake_all or _signal_one, which clears it after waking, so later waiters do
 * not inherit it.
 */
#include "sched/core/waitable.hh"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <typeinfo>

#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/backtrace.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("sched.Waitable");

namespace sched {

Waitable::Waitable(const std::string& name) : name_(name) {}

Waitable::Waitable(Waitable&& source)
    : name_(source.name_), waiters_(std::move(source.waiters_)), exception_(source.exception_) {
  source.waiters_.clear();
}

Waitable::~Waitable() {
  // The waiters would be left with a pointer to a dead object, so the process names them and
  // aborts.
  if (!waiters_.empty()) {
    std::string list;
    for (Thread* t : waiters_) list += (list.empty() ? "" : ", ") + t->stringify();
    std::cerr << "fatal: " << stringify() << " destroyed while waited on by " << list << std::endl;
    std::abort();
  }
}

bool Waitable::wait(OptionalDuration timeout) {
  Scheduler* s = current_scheduler();
  VIMO_ASSERT(s != nullptr);
  VIMO_ASSERT(s->current() != nullptr);
  return s->current()->wait(*this, timeout);
}

void Waitable::raise(const std::exception_ptr& exception) { exception_ = exception; }

std::uint32_t Waitable::wake_all() {
  std::uint32_t woken = 0;
  if (!waiters_.empty()) {
    // A woken coroutine never touches this list, so it can be walked in place.
    for (Thread* t : waiters_) {
      // exception_ is still set while _wake runs and is cleared only after the loop; clearing it
      // earlier would lose the error for this batch.
      t->_wake(*this);
      ++woken;
    }
    waiters_.clear();
  }
  exception_ = nullptr;
  emit_signaled();
  return woken;
}

// Emits `signaled` only when no waiter is left. With A and B waiting, the first call wakes A
// silently, the second wakes B and emits, and a third returns null and emits again.
Thread* Waitable::_signal_one() {
  if (waiters_.empty()) {
    exception_ = nullptr;
    emit_signaled();
    return nullptr;
  }
  Thread* first = waiters_.front();
  first->_wake(*this);
  waiters_.erase(waiters_.begin());
  exception_ = nullptr;
  if (waiters_.empty()) emit_signaled();
  return first;
}

boost::signals2::signal<void()>& Waitable::signaled() {
  if (!signaled_) signaled_ = std::make_unique<boost::signals2::signal<void()>>();
  return *signaled_;
}

void Waitable::print(std::ostream& out) const {
  out << vimo::demangle(typeid(*this).name()) << "(" << static_cast<const void*>(this) << ")";
}

bool Waitable::_wait(Thread& thread) {
  VIMO_LOG(2, "%s waits on %s", thread, *this);
  // Double registration is caught by the coroutine's own wait set.
  waiters_.push_back(&thread);
  return true;
}

void Waitable::_unwait(Thread& thread) {
  VIMO_LOG(2, "%s stops waiting on %s", thread, *this);
  auto it = std::find(waiters_.begin(), waiters_.end(), &thread);
  // Withdrawing a coroutine that is not registered, for example one already woken and removed, is
  // a caller's error.
  VIMO_ASSERT_MSG(it != waiters_.end(), "%s does not wait on %s", thread, *this);
  waiters_.erase(it);
}

std::ostream& operator<<(std::ostream& out, const std::vector<Waitable*>& waitables) {
  // A single waitable prints without brackets, while an empty list prints as "[]".
  if (waitables.size() == 1) return out << *waitables.front();
  out << "[";
  bool first = true;
  for (const Waitable* w : waitables) {
    if (!first) out << ", ";
    first = false;
    out << *w;
  }
  return out << "]";
}

}  // namespace sched
