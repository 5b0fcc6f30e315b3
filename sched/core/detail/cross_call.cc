#include "sched/core/detail/cross_call.hh"

#include "sched/exceptions.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("sched.cross_call");

namespace sched {
namespace detail {

const char* const stopped_before_run = "the scheduler stopped before the action could run";

bool CrossCallState::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stage_ == Stage::queued && deadline_ && Clock::now() >= *deadline_) {
    VIMO_LOG(2, "a call starts after its caller's deadline: withdrawn");
    stage_ = Stage::withdrawn;
    condition_.notify_all();
  }
  if (stage_ == Stage::withdrawn) {
    turn_came();
    return false;
  }
  stage_ = Stage::running;
  return true;
}

void CrossCallState::turn_came() {
  if (!counted_) return;
  counted_ = false;
  taken_back_.fetch_sub(1);
}

void CrossCallState::finish(std::exception_ptr error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stage_ == Stage::withdrawn) {
    turn_came();
    return;
  }
  if (abandoned_)
    VIMO_LOG(2, "a call ended after its caller stopped waiting: its result is dropped");
  error_ = std::move(error);
  stage_ = Stage::finished;
  condition_.notify_all();
}

CrossCallState::Stage CrossCallState::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  auto settled = [this] { return stage_ == Stage::finished || stage_ == Stage::withdrawn; };
  if (!deadline_) {
    condition_.wait(lock, settled);
  } else if (!condition_.wait_until(lock, *deadline_, settled)) {
    // Decided under the lock, so the coroutine either never starts or
    // knows, when it ends, that nobody waits.
    if (stage_ == Stage::queued) {
      stage_ = Stage::withdrawn;
      counted_ = true;
      taken_back_.fetch_add(1);
    } else {
      abandoned_ = true;
    }
  }
  return stage_;
}

std::exception_ptr CrossCallState::error() {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

CrossCallEnd::~CrossCallEnd() {
  if (!finished_) call_->finish(std::make_exception_ptr(Exception(stopped_before_run)));
}

}  // namespace detail
}  // namespace sched
