/*
 * Runs an action on its own coroutine once a steady timer expires. The constructor arms the clock,
 * and its handler, fire, either starts the coroutine or, on an error, finishes the timer without
 * running the action. Both paths set finished_ before wake_all, and _wait turns away whoever comes
 * later.
 */
#include "sched/core/timer.hh"

#include <ostream>

#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("sched.Timer");

namespace sched {

Timer::Timer(Scheduler& scheduler, const std::string& name, Duration delay,
             const std::function<void()>& action)
    : Waitable(std::string()),
      scheduler_(scheduler),
      name_(name),
      action_(action),
      timer_(scheduler.io_service()) {
  timer_.expires_at(deadline_after(delay));
  VIMO_LOG(2, "%s armed for %s", *this, duration_string(delay));
  timer_.async_wait([this](const boost::system::error_code& error) { fire(error); });
  // async_wait never calls its handler inline, so fire cannot clear this flag before it is set.
  pending_ = true;
}

Timer::Timer(const std::string& name, Duration delay, const std::function<void()>& action)
    : Timer(sched::scheduler(), name, delay, action) {}

Timer::~Timer() {
  // Must come before the members go, as the handler and the coroutine's lambdas hold `this`. An
  // unexpired timer is cancelled here, not waited out.
  finish();
  cancel_timer();
}

void Timer::print(std::ostream& out) const { out << "Timer " << name_; }

void Timer::fire(const boost::system::error_code& error) {
  VIMO_LOG(2, "%s fires (error: %s)", *this, bool(error));
  pending_ = false;
  if (error) {
    finished_ = true;
    wake_all();
    return;
  }
  thread_ = std::make_unique<Thread>(
      scheduler_, name_,
      [this] {
        VIMO_LOG(2, "%s runs its action", *this);
        action_();
      },
      false);
  thread_->signal_released().connect([this] {
    VIMO_LOG(2, "%s released", *this);
    finished_ = true;
    wake_all();
  });
}

void Timer::cancel_timer() {
  if (pending_) {
    boost::system::error_code ignored;
    // A wait still outstanding completes with an error through fire, which sets finished_ and
    // wakes the waiters; that is why finished_ stays untouched here.
    timer_.cancel(ignored);
    pending_ = false;
  }
}

void Timer::cancel() {
  VIMO_LOG(2, "%s cancelled", *this);
  cancel_timer();
  if (thread_) thread_->terminate();
}

void Timer::cancel_now(bool suicide) {
  VIMO_LOG(2, "%s cancelled, waiting", *this);
  cancel_timer();
  if (thread_) thread_->terminate_now(suicide);
}

void Timer::finish() {
  VIMO_LOG(2, "%s finishing", *this);
  cancel_timer();
  if (!finished_) {
    VIMO_LOG(2, "%s waits to finish", *this);
    wait();
  }
  // finished_ tells that the coroutine was released, which is tested apart from done(), so its end
  // is waited for separately.
  if (thread_ && !thread_->done()) wait_for(*thread_);
}

bool Timer::_wait(Thread& thread) {
  if (finished_) return false;
  return Waitable::_wait(thread);
}

}  // namespace sched
