#include "engine/facade/frame/frame.hh"

#include <algorithm>
#include <thread>

#include "engine/facade/frame/limits.hh"
#include "engine/facade/frame/refusals.hh"
#include "engine/facade/frame/texts.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.facade");

namespace engine {
namespace api {
namespace detail {

std::int32_t action_failed(const std::string& name) noexcept {
  std::exception_ptr error = std::current_exception();
  std::int32_t code = status_of(error);
  try {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      VIMO_ERROR(texts::action_failed, name, e.what(), code);
    } catch (...) {
      VIMO_ERROR(texts::action_failed_unknown, name, code);
    }
  } catch (...) {
    // Logging must not turn a status into an escaping exception.
  }
  entry_refused(name, code);
  return code;
}

Engine& hand_over(Engine* engine, const std::string& name) {
  if (engine == nullptr) throw ArgumentRefused(texts::null_handle);
  entry_started();
  VIMO_LOG(3, texts::action_started, name);
  if (std::this_thread::get_id() == engine->thread.get_id())
    throw vimo::Error(texts::on_engine_thread);
  if (engine->interface_closed.load()) throw vimo::Error(texts::interface_closed);
  return *engine;
}

sched::Clock::time_point brief_deadline() {
  return sched::deadline_after(sched::Duration(limits::brief_wait_us));
}

sched::Clock::time_point sign_out_deadline() {
  return sched::deadline_after(sched::Duration(limits::sign_out_wait_us));
}

State& state_of(Engine& engine) {
  if (!engine.state) throw vimo::Error(texts::no_state);
  return *engine.state;
}

void require(bool good, const char* what) {
  if (!good) throw ArgumentRefused(what);
}

void require_text(const std::string& text, const char* what) {
  require(text.size() <= limits::text_bytes_max, what);
}

ArgumentRefused::ArgumentRefused(const char* what)
    : engine::Error(vimo::format_string(texts::argument_refused, what), status::failed) {}

namespace {

std::string wait_reason(WaitExceeded::Kind kind, const std::string& name) {
  const std::int64_t seconds = limits::brief_wait_us / 1000000;
  switch (kind) {
    case WaitExceeded::Kind::not_started:
      return vimo::format_string(texts::engine_busy_before, name, seconds);
    case WaitExceeded::Kind::refused:
      return vimo::format_string(texts::engine_busy_still, name);
    case WaitExceeded::Kind::unfinished:
      return vimo::format_string(texts::engine_busy_during, name, seconds);
    case WaitExceeded::Kind::ended:
      return vimo::format_string(texts::wait_exceeded, name, seconds);
  }
  return vimo::format_string(texts::wait_exceeded, name, seconds);
}

}  // namespace

WaitExceeded::WaitExceeded(const std::string& name, Kind kind)
    : engine::Error(wait_reason(kind, name), status::network) {}

WaitExceeded::Kind waited(const sched::CallTimeout& timeout) {
  switch (timeout.kind()) {
    case sched::CallTimeout::Kind::taken_back:
      return WaitExceeded::Kind::not_started;
    case sched::CallTimeout::Kind::refused:
      return WaitExceeded::Kind::refused;
    case sched::CallTimeout::Kind::unfinished:
      return WaitExceeded::Kind::unfinished;
  }
  return WaitExceeded::Kind::not_started;
}

struct ActionWatch::Watch {
  sched::Thread* action = nullptr;
  bool armed = true;
  bool fired = false;
};

ActionWatch::ActionWatch(Engine& engine, const std::string& name, sched::Clock::time_point deadline)
    : entry_(engine.interface_actions, *sched::scheduler().current()),
      watch_(std::make_shared<Watch>()) {
  watch_->action = sched::scheduler().current();
  std::shared_ptr<Watch> watch = watch_;
  // The action starts before its caller's deadline (a call that would
  // start later is taken back); it is ended a little before that deadline,
  // for its end to reach the caller in time.
  const sched::Clock::time_point end = deadline - sched::Duration(limits::brief_end_margin_us);
  watchdog_ = sched::Thread::create(name + texts::watch_suffix, [watch, end] {
    const auto left = std::chrono::duration_cast<sched::Duration>(end - sched::Clock::now());
    sched::sleep(std::max(left, sched::Duration(0)));
    if (!watch->armed) return;
    watch->fired = true;
    VIMO_WARNING(texts::wait_ending, limits::brief_wait_us / 1000000);
    watch->action->terminate();
  });
}

ActionWatch::~ActionWatch() {
  watch_->armed = false;
  // A watchdog that has fired is ending by itself; one still asleep is told
  // to end (without waiting: this coroutine may be ending).
  if (!watch_->fired) watchdog_->terminate();
}

bool ActionWatch::expired() const { return watch_->fired; }

}  // namespace detail
}  // namespace api
}  // namespace engine
