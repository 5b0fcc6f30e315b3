/*
 * Owns the engine from construction to destruction, polls it once a second from a timer and signs
 * in on the thread pool. The future watcher brings the sign-in status back to this object's thread
 * as `log_in_finished`.
 */
#include "vorn-gui-qt/hub/state.hh"

#include <QTimer>
#include <QtConcurrent>

#include "engine/facade/api.hh"
#include "engine/facade/session_entries.hh"
#include "vimo/assert.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("vorn.State");

namespace vorn {

State::State() : poll_timer_(new QTimer(this)) {
  engine_ = engine::api::create_engine(true, "", "", "", true, 0);
  VIMO_ASSERT(engine_ != nullptr);
  VIMO_LOG(2, "the hub is up");
  connect(&log_in_watcher_, &QFutureWatcher<int>::finished, this,
          [this] { Q_EMIT log_in_finished(log_in_watcher_.result()); });
  connect(poll_timer_, &QTimer::timeout, this, &State::poll);
  poll_timer_->start(1000);
}

State::~State() {
  VIMO_LOG(1, "the hub goes");
  poll_timer_->stop();
  // The pool's task holds the raw engine pointer, so it has to end before `destroy_engine`;
  // cancelling comes first, then the wait.
  if (log_in_watcher_.isRunning()) {
    engine::api::cancel_login(engine_);
    log_in_watcher_.waitForFinished();
  }
  engine::api::destroy_engine(engine_);
}

void State::log_in(const std::string& email, const std::string& password) {
  engine::Engine* engine = engine_;
  // Captures copies of the strings, since the caller's may be gone when the task runs.
  log_in_watcher_.setFuture(QtConcurrent::run([engine, address = email, secret = password] {
    return static_cast<int>(engine::api::login(engine, address, secret, {}, {}, {}, {}, {}));
  }));
}

void State::apply_command_line_code(const std::string& text, bool flag) {
  engine::api::queue_request(engine_, text, flag);
}

void State::poll() {
  VIMO_LOG(4, "poll");
  if (engine::api::poll(engine_) != 1) VIMO_LOG(2, "a poll failed");
}

}  // namespace vorn
