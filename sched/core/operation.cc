/*
 * Starts asynchronous work, suspends the calling coroutine until it is woken, and stops the work
 * on a timeout or an exception. The running_ flag ties this together: start sets it, done clears
 * it, and _wait and abort do nothing without it. The sleep operation builds on this with a timer.
 */
#include "sched/core/operation.hh"

#include <ostream>

#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("sched.Operation");

namespace sched {

Operation::Operation(Scheduler& scheduler) : Waitable(std::string()), scheduler_(&scheduler) {}

Operation::Operation() : Operation(sched::scheduler()) {}

void Operation::start() {
  VIMO_LOG(2, "start %s", *this);
  // Set before _start, so that work finishing at once can clear it through done and the wait then
  // returns immediately.
  running_ = true;
  _start();
}

bool Operation::run(OptionalDuration timeout) {
  VIMO_LOG_SCOPE(2, "run %s", *this);
  start();
  try {
    if (wait_for(*this, timeout)) {
      VIMO_LOG(2, "%s finished", *this);
      return true;
    }
  } catch (...) {
    VIMO_LOG(2, "%s interrupted: %s", *this, vimo::exception_string());
    if (running_) abort();
    throw;
  }
  VIMO_LOG(2, "%s timed out", *this);
  if (running_) abort();
  return false;
}

void Operation::abort() {
  if (running_) _abort();
}

void Operation::done() {
  running_ = false;
  wake_all();
}

bool Operation::_wait(Thread& thread) {
  if (!running_) return false;
  return Waitable::_wait(thread);
}

SleepOperation::SleepOperation(Scheduler& scheduler, Duration duration)
    : Operation(scheduler),
      duration_(duration),
      timer_(scheduler.io_service()),
      alive_(std::make_shared<char>()) {
  // The deadline is fixed here, not in _start: a 5 s sleep started 2 s after construction waits 3
  // s.
  timer_.expires_at(deadline_after(duration));
}

SleepOperation::~SleepOperation() {
  boost::system::error_code ignored;
  timer_.cancel(ignored);
}

void SleepOperation::print(std::ostream& out) const {
  out << "sleep for " << duration_string(duration_);
}

void SleepOperation::_start() {
  std::weak_ptr<char> alive = alive_;
  timer_.async_wait([this, alive](const boost::system::error_code& error) {
    // An expiry already queued when the operation went away finds it gone.
    if (error == boost::asio::error::operation_aborted || alive.expired()) return;
    if (error) _raise<TimerError>(error.message());
    wake_all();
  });
}

void SleepOperation::_abort() {
  boost::system::error_code ignored;
  timer_.cancel(ignored);
  // The cancelled handler returns without waking anyone, so the waiters are woken here.
  wake_all();
}

}  // namespace sched
