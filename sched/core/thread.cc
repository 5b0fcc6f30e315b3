/*
 * Carries a coroutine from registration to release. The scheduler's side enters through step(),
 * which switches into the context; the coroutine's side comes back through yield() or freeze(),
 * and both pass through resumed() when control returns. Exceptions travel in two slots: pending_
 * carries one into the coroutine, and exception_ carries one out of body() for step() to rethrow.
 * A wait lists its waitables in waited_, and either _wake() or _wait_abort() empties that list and
 * makes the coroutine runnable again.
 */
#include "sched/core/thread.hh"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <typeinfo>

#include "sched/core/operation.hh"
#include "sched/core/scheduler.hh"
#include "sched/exceptions.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"
#include "vimo/core/log/verbatim.hh"

VIMO_LOG_COMPONENT("sched.Thread");

namespace sched {

namespace {
const char* const reason_terminated = "terminated";
const char* const reason_terminate_again = "terminated again";
const char* const reason_timeout = "timed out";
}  // namespace

const char* to_string(Thread::State state) {
  switch (state) {
    case Thread::State::done:
      return "done";
    case Thread::State::running:
      return "running";
    case Thread::State::frozen:
      return "frozen";
  }
  return "invalid";
}

// Builds the coroutine without registering it, so that the callers can finish setting up ownership
// first. The context's entry function captures this, so the object must stay at its address.
Thread::Thread(Deferred, Scheduler& scheduler, const std::string& name, const Action& action)
    : Waitable(std::string()), dispose_(false), scheduler_(&scheduler) {
  context_ = scheduler.context_factory().make_context(name, [this, action] { body(action); });
}

Thread::Thread(Scheduler& scheduler, const std::string& name, const Action& action, bool dispose)
    : Thread(Deferred{}, scheduler, name, action) {
  // Set before registration: when another thread constructs the coroutine, the scheduler may run
  // it to its end before this constructor returns.
  dispose_ = dispose;
  scheduler.register_thread(*this);
}

Thread::Thread(const std::string& name, const Action& action, bool dispose)
    : Thread(sched::scheduler(), name, action, dispose) {}

std::shared_ptr<Thread> Thread::create(Scheduler& scheduler, const std::string& name,
                                       const Action& action) {
  // Registered only once `self` holds it, so it cannot end unheld.
  std::shared_ptr<Thread> thread(new Thread(Deferred{}, scheduler, name, action));
  thread->self_ = thread;
  scheduler.register_thread(*thread);
  // The local pointer keeps the object valid even if the coroutine has already finished and
  // dropped self_.
  return thread;
}

std::shared_ptr<Thread> Thread::create(const std::string& name, const Action& action) {
  return create(sched::scheduler(), name, action);
}

Thread::~Thread() {
  // Only step() marks a coroutine done. One that never started still counts as running, the
  // initial state, so destroying it aborts too.
  if (state_ != State::done) {
    std::cerr << "fatal: coroutine " << context_->name() << " destroyed while " << to_string(state_)
              << std::endl;
    std::abort();
  }
  // Emitted while context_ still exists, so a slot can still ask for the name.
  if (signal_destructed_) (*signal_destructed_)();
  context_.reset();
  if (timer_) {
    boost::system::error_code ignored;
    timer_->cancel(ignored);
  }
}

// The signals are made on first request, so a coroutine nobody observes carries just null
// pointers; code that emits must test the pointer first.
boost::signals2::signal<void()>& Thread::signal_destructed() {
  if (!signal_destructed_) signal_destructed_ = std::make_unique<boost::signals2::signal<void()>>();
  return *signal_destructed_;
}

boost::signals2::signal<void()>& Thread::signal_released() {
  if (!signal_released_) signal_released_ = std::make_unique<boost::signals2::signal<void()>>();
  return *signal_released_;
}

boost::signals2::signal<void()>& Thread::signal_frozen() {
  if (!signal_frozen_) signal_frozen_ = std::make_unique<boost::signals2::signal<void()>>();
  return *signal_frozen_;
}

boost::signals2::signal<void(const std::string&)>& Thread::signal_unfrozen() {
  if (!signal_unfrozen_)
    signal_unfrozen_ = std::make_unique<boost::signals2::signal<void(const std::string&)>>();
  return *signal_unfrozen_;
}

void Thread::print(std::ostream& out) const { out << "Thread " << context_->name(); }

void Thread::dump(std::ostream& out) const {
  out << "Thread " << context_->name() << " (" << static_cast<const void*>(this) << ") state "
      << to_string(state_) << ","
      << " waiters: [";
  bool first = true;
  for (const Thread* t : waiters()) {
    if (!first) out << ", ";
    first = false;
    out << static_cast<const void*>(t);
  }
  out << "]";
}

void Thread::body(const Action& action) {
  try {
    // The first entry into the context does not pass through resumed(), so an exception raised
    // before the start has to be delivered here.
    if (pending_) {
      std::exception_ptr e = std::move(pending_);
      pending_ = nullptr;
      VIMO_LOG(2, "%s raised into before it started: %s", *this, vimo::exception_string(e));
      std::rethrow_exception(e);
    }
    if (vimo::log::enabled(vimo::log::info, 4, vimo_log_component))
      backtrace_ = vimo::capture_backtrace();
    action();
  } catch (const Terminate&) {
    // A termination is a normal end: exception_ stays empty and step() has nothing to rethrow.
    VIMO_LOG(2, "%s terminated", *this);
  } catch (const vimo::Exception& e) {
    VIMO_WARNING("%s: %s", *this, e.what());
    VIMO_LOG(4, "%s: exception type %s", *this, vimo::demangle(typeid(e).name()));
    if (vimo::log::enabled(vimo::log::info, 4, vimo_log_component))
      VIMO_LOG(4, "%s", vimo::log::verbatim(e.backtrace()));
    exception_ = std::current_exception();
  } catch (...) {
    VIMO_WARNING("%s: %s", *this, vimo::exception_string());
    exception_ = std::current_exception();
  }
}

// Needs a non-null pending_, which step() checks first. The type is found by rethrowing; anything
// but a termination stays in pending_ for body() to raise.
bool Thread::ends_unstarted() {
  // Its body would only throw the termination and swallow it; ending it
  // here spares a stack that may be the very thing the system ran out of.
  try {
    std::rethrow_exception(pending_);
  } catch (const Terminate&) {
    VIMO_LOG(2, "%s terminated before it ran", *this);
    pending_ = nullptr;
    return true;
  } catch (...) {
  }
  return false;
}

void Thread::step() {
  // The cheap tests first: this sits on every switch.
  const bool ended = terminating_ && pending_ &&
                     context_->status() == ExecutionContext::Status::starting && ends_unstarted();
  if (!ended) context_->step();
  if (ended || context_->status() == ExecutionContext::Status::done) {
    VIMO_LOG(2, "%s done", *this);
    // Done is set before the waiters are woken, so from here on _wait() turns newcomers away
    // instead of adding them to a list already being served.
    state_ = State::done;
    wake_all();
  } else if (terminating_ && !context_->unwinding() && !context_->handled()) {
    if (!pending_) {
      // It caught its termination and carried on: terminate it again.
      VIMO_ERROR("%s caught its termination and went on", *this);
      raise<Terminate>(name());
    }
    // Else what held its termination for a while gave it back: it is raised
    // as soon as the coroutine resumes.
    if (state_ == State::frozen) _wait_abort(reason_terminate_again);
  }
  if (exception_) {
    VIMO_LOG(2, "%s ended by %s", *this, vimo::exception_string(exception_));
    // The waiters have been woken by now, so they are not stranded when this exception leaves for
    // the scheduler.
    std::rethrow_exception(exception_);
  }
}

void Thread::release() {
  VIMO_LOG(4, "%s released (dispose %s)", *this, dispose_);
  if (signal_released_) {
    (*signal_released_)();
    signal_released_->disconnect_all_slots();
  }
  if (dispose_) {
    // No member may be touched after this, hence the immediate return.
    delete this;
    return;
  }
  // Dropping our own hold may delete us; do it last.
  std::shared_ptr<Thread> keep = std::move(self_);
}

void Thread::resumed() {
  if (injection_) {
    VIMO_LOG(2, "%s runs its injection", *this);
    // Moved out before the call, because the injection may itself yield or wait and so come back
    // into resumed(), which would run it again. If it throws, pending_ is kept for the next
    // resume.
    std::function<void()> injection = std::move(injection_);
    injection_ = nullptr;
    injection();
  }
  if (pending_) {
    std::exception_ptr e = std::move(pending_);
    // Emptied before the throw: in a terminating coroutine, step() takes an empty slot to mean
    // that the termination was delivered.
    pending_ = nullptr;
    VIMO_LOG(2, "%s raises %s", *this, vimo::exception_string(e));
    std::rethrow_exception(e);
  }
}

void Thread::yield() {
  VIMO_LOG(2, "%s yields", *this);
  // state_ stays running and no waitable is involved, so no wake is needed to continue.
  context_->yield();
  VIMO_LOG(2, "%s resumed", *this);
  resumed();
}

void Thread::freeze() {
  scheduler_->_freeze(*this);
  state_ = State::frozen;
  context_->yield();
  resumed();
}

bool Thread::wait(Waitable& waitable, OptionalDuration timeout) {
  Waitable* one = &waitable;
  return wait(&one, 1, timeout);
}

bool Thread::wait(const std::vector<Waitable*>& waitables, OptionalDuration timeout) {
  return wait(waitables.data(), waitables.size(), timeout);
}

// Registers with each waitable, then freezes until waited_ is empty. A waitable whose _wait()
// returns false without an exception counts as finished: with three waitables of which one has
// ended, two wakes end the wait.
bool Thread::wait(Waitable* const* waitables, std::size_t count, OptionalDuration timeout) {
  if (timeout)
    VIMO_LOG(2, "%s waits for %s, at most %s", *this,
             std::vector<Waitable*>(waitables, waitables + count), duration_string(*timeout));
  else
    VIMO_LOG(2, "%s waits for %s", *this, std::vector<Waitable*>(waitables, waitables + count));
  VIMO_ASSERT_MSG(state_ == State::running, "%s waits while %s", *this, to_string(state_));
  VIMO_ASSERT(waited_.empty());
  auto withdraw = [this] {
    for (Waitable* w : waited_) w->_unwait(*this);
    waited_.clear();
  };
  try {
    for (Waitable* const* it = waitables; it != waitables + count; ++it) {
      Waitable* w = *it;
      // _wake() erases one entry per call, so a waitable listed twice could leave an entry behind
      // and keep the coroutine frozen.
      VIMO_ASSERT_MSG(
          waited_.empty() || std::find(waited_.begin(), waited_.end(), w) == waited_.end(),
          "%s waits twice on %s", *this, *w);
      if (w->_wait(*this))
        waited_.push_back(w);
      else if (w->exception())
        std::rethrow_exception(w->exception());
    }
  } catch (...) {
    // A waitable that failed already (or whose registration threw): leave
    // none of the others listing us.
    withdraw();
    throw;
  }
  // Nothing is left to wait for, so control is not given up; a pending exception or injection
  // stays stored until a later resume.
  if (waited_.empty()) return true;
  if (!timeout) {
    freeze();
    return true;
  }
  timed_out_ = false;
  if (!timer_) {
    timer_ = std::make_unique<boost::asio::steady_timer>(scheduler_->io_service());
    wait_serial_ = std::make_shared<std::uint64_t>(0);
  }
  // Example: the first timed wait takes serial 1 and, when woken in time, its guard moves the
  // count to 2. The next takes 3, so a late expiry carrying 1 no longer matches.
  const std::uint64_t serial = ++*wait_serial_;
  timer_->expires_at(deadline_after(*timeout));
  // Weak, so that an expiry already queued when the coroutine is destroyed finds the token gone
  // and returns before it uses this.
  std::weak_ptr<std::uint64_t> token = wait_serial_;
  timer_->async_wait([this, token, serial](const boost::system::error_code& error) {
    if (error == boost::system::errc::operation_canceled) return;
    auto current = token.lock();
    if (!current || *current != serial) return;
    on_timeout("timer");
  });
  // A guard rather than plain code after freeze(), because freeze() can leave by an exception from
  // resumed(), and the timer must be cancelled then too.
  struct CancelTimer {
    Thread& thread;
    ~CancelTimer() noexcept(false) {
      if (thread.timed_out_) return;
      boost::system::error_code error;
      thread.timer_->cancel(error);
      // Stale expiries are also told apart by the serial.
      ++*thread.wait_serial_;
      // Reported only when no exception is in flight, since a second one leaving a destructor
      // during unwinding would end the process.
      if (error && std::uncaught_exceptions() == 0)
        vimo::assertion_failed(
            vimo::format_string("cancelling the wait timer failed: %s", error.message()), __FILE__,
            __LINE__);
    }
  } cancel{*this};
  freeze();
  return !timed_out_;
}

void Thread::on_timeout(const char* what) {
  // The timer can expire after a wake but before the coroutine has resumed. The serial still
  // matches then, and this test is what lets the wake win.
  if (state_ != State::frozen) return;
  VIMO_LOG(2, "%s: wait timed out", *this);
  // Set before _wait_abort(), which reads it to leave the spent timer alone, and read by wait()
  // for its result.
  timed_out_ = true;
  if (waited_.size() == 1 && dynamic_cast<Operation*>(waited_.front()) != nullptr)
    VIMO_WARNING("%s: %s timed out", *this, *waited_.front());
  (void)what;
  _wait_abort(reason_timeout);
}

void Thread::_wake(Waitable& waitable) {
  VIMO_LOG(2, "%s woken by %s", *this, waitable);
  // The first error wins and does not end the wait early: if A fails while B is outstanding, A's
  // error is held until B has woken the coroutine too.
  if (waitable.exception() && !pending_) {
    VIMO_LOG(2, "%s takes over %s", *this, vimo::exception_string(waitable.exception()));
    pending_ = waitable.exception();
  }
  if (waited_.size() == 1 && waited_.front() == &waitable) {
    waited_.clear();
  } else {
    auto it = std::find(waited_.begin(), waited_.end(), &waitable);
    if (it != waited_.end()) waited_.erase(it);
  }
  if (waited_.empty()) {
    scheduler_->_unfreeze(*this, "woken", &waitable);
    state_ = State::running;
  } else {
    VIMO_LOG(2, "%s still waits for %s waitables", *this, waited_.size());
  }
}

// Ends a wait from outside. It stores no exception itself: on resuming, the coroutine throws only
// if pending_ is set, and otherwise wait() returns according to timed_out_.
void Thread::_wait_abort(const char* reason) {
  VIMO_LOG(2, "%s: wait aborted (%s)", *this, reason);
  VIMO_ASSERT_MSG(state_ == State::frozen, "aborting the wait of %s while %s", *this,
                  to_string(state_));
  // Withdraws from the waitables that have not woken the coroutine yet, so that none of them wakes
  // it during a later wait.
  for (Waitable* w : waited_) w->_unwait(*this);
  waited_.clear();
  if (timer_ && !timed_out_) {
    boost::system::error_code ignored;
    timer_->cancel(ignored);
  }
  scheduler_->_unfreeze(*this, reason, nullptr);
  state_ = State::running;
}

bool Thread::_wait(Thread& thread) {
  // False tells Thread::wait() that there is nothing to wait for, as the wake for this coroutine's
  // end has already been given.
  if (state_ == State::done) return false;
  return Waitable::_wait(thread);
}

void Thread::sleep(const Duration& duration) {
  SleepOperation operation(*scheduler_, duration);
  operation.run();
}

void Thread::terminate() { scheduler_->terminate_thread(*this); }

void Thread::terminate_now(bool suicide) { scheduler_->terminate_thread(*this, suicide); }

// Overwrites unconditionally, unlike _wake(), so it also displaces a waitable's error that has not
// been delivered yet.
void Thread::raise(const std::exception_ptr& exception) { pending_ = exception; }

// There is one slot: a second call before the coroutine resumes replaces the first action.
void Thread::inject(const std::function<void()>& action) { injection_ = action; }

}  // namespace sched
