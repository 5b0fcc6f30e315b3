/*
 * Runs a group of coroutines and ends them together. Each action runs inside body(), which records
 * the first failure and terminates the rest; running_ counts coroutines that have not yet signaled
 * their end, and its fall to zero wakes the waiters. Thread objects are owned through threads_ and
 * deleted only once done.
 */
#include "sched/sync/scope.hh"

#include <algorithm>
#include <ostream>

#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("sched.Scope");

namespace sched {

Scope::Scope() : Waitable(std::string()) {}

Scope::~Scope() {
  VIMO_LOG(2, "%s destroyed with %s coroutines", *this, threads_.size());
  // Nothing may outlive the scope.
  end_uninterrupted([this] { terminate_now(); });
}

void Scope::print(std::ostream& out) const { out << "Scope " << static_cast<const void*>(this); }

Thread* Scope::run_background(const std::string& name, const std::function<void()>& action) {
  VIMO_LOG(2, "%s starts %s", *this, name);
  Scheduler& s = scheduler();
  // Counted before the thread exists, so a failed construction must undo it; otherwise the count
  // would never reach zero and waiters would stay blocked.
  ++running_;
  Thread* thread;
  try {
    thread = new Thread(
        s, name, [this, name, action] { body(name, action); }, false);
  } catch (...) {
    --running_;
    throw;
  }
  threads_.push_back(thread);
  thread->signaled().connect([this] {
    VIMO_ASSERT(running_ > 0);
    if (--running_ == 0) wake_all();
  });
  sweep();
  return thread;
}

void Scope::sweep() {
  auto finished = [](Thread* t) {
    // Deleting inside the predicate works because remove_if applies it exactly once to each
    // element, and erase then drops the leftover slots.
    if (!t->done()) return false;
    delete t;
    return true;
  };
  threads_.erase(std::remove_if(threads_.begin(), threads_.end(), finished), threads_.end());
}

void Scope::body(const std::string& name, const std::function<void()>& action) {
  try {
    VIMO_LOG(2, "%s: %s starts", *this, name);
    action();
    VIMO_LOG(2, "%s: %s ends", *this, name);
  } catch (const Terminate&) {
    // Termination counts as a normal end and is not recorded as a failure.
    VIMO_LOG(2, "%s: %s terminated", *this, name);
  } catch (...) {
    VIMO_LOG(2, "%s: %s failed: %s", *this, name, vimo::exception_string());
    if (exception_) {
      VIMO_WARNING("%s: %s failed after the scope had failed: %s", *this, name,
                   vimo::exception_string());
      return;
    }
    // Stored before terminate_now(), which may suspend: a coroutine that fails while being ended
    // then finds it set and only logs a warning.
    exception_ = std::current_exception();
    raise(exception_);
    terminate_now();
  }
}

void Scope::terminate_now() {
  VIMO_LOG(2, "%s terminates its coroutines", *this);
  Scheduler* s = current_scheduler();
  Thread* me = s != nullptr ? s->current() : nullptr;
  std::exception_ptr kept;
  // Coroutines may start more coroutines of the scope while they end, so
  // go on until every one but the caller has ended.
  while (true) {
    std::vector<Waitable*> ending;
    for (Thread* t : threads_) {
      // The caller is skipped, since it would otherwise wait for its own end.
      if (t == me || t->done()) continue;
      VIMO_LOG(3, "%s terminates %s", *this, *t);
      try {
        t->terminate();
      } catch (...) {
        // Held back so that the remaining coroutines are still terminated and deleted; rethrown
        // last.
        kept = std::current_exception();
      }
      if (!t->done()) ending.push_back(t);
    }
    if (ending.empty()) break;
    VIMO_LOG(3, "%s waits for %s coroutines", *this, ending.size());
    // Outside a coroutine this passes only if every thread ended at once, as nothing could suspend
    // here.
    VIMO_ASSERT(me != nullptr);
    me->wait(ending);
  }
  auto others = [me](Thread* t) {
    // The caller is still running, so its object stays in the list for a later sweep.
    if (t == me) return false;
    delete t;
    return true;
  };
  threads_.erase(std::remove_if(threads_.begin(), threads_.end(), others), threads_.end());
  if (kept) std::rethrow_exception(kept);
}

bool Scope::_wait(Thread& thread) {
  // Tested before the failure, so the error is thrown only after all have ended. It is not
  // cleared: each later wait throws it again.
  if (running_ > 0) return Waitable::_wait(thread);
  if (exception_) std::rethrow_exception(exception_);
  return false;
}

}  // namespace sched
