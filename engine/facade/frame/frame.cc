#include "engine/facade/frame/frame.hh"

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

void action_started(const std::string& name) {
  entry_started();
  VIMO_LOG(3, texts::action_started, name);
}

State& state_of(Engine& engine) {
  if (!engine.state) throw vimo::Error(texts::no_state);
  return *engine.state;
}

void check_caller(const Engine& engine) {
  if (std::this_thread::get_id() == engine.thread.get_id())
    throw vimo::Error(texts::on_engine_thread);
}

void require(bool good, const char* what) {
  if (!good) throw ArgumentRefused(what);
}

void require_text(const std::string& text, const char* what) {
  require(text.size() <= limits::text_bytes_max, what);
}

const char* null_handle_text() { return texts::null_handle; }

ArgumentRefused::ArgumentRefused(const char* what)
    : engine::Error(vimo::format_string(texts::argument_refused, what), status::failed) {}

WaitExceeded::WaitExceeded(const std::string& name)
    : engine::Error(
          vimo::format_string(texts::wait_exceeded, name, limits::brief_wait_us / 1000000),
          status::network) {}

struct WaitLimit::Watch {
  sched::Thread* action = nullptr;
  bool armed = true;
  bool fired = false;
};

WaitLimit::WaitLimit(const std::string& name, Wait wait) {
  if (wait != Wait::brief) return;
  watch_ = std::make_shared<Watch>();
  watch_->action = sched::scheduler().current();
  std::shared_ptr<Watch> watch = watch_;
  watchdog_ = sched::Thread::create(name + texts::watch_suffix, [watch] {
    sched::sleep(sched::Duration(limits::brief_wait_us));
    if (!watch->armed) return;
    watch->fired = true;
    VIMO_WARNING(texts::wait_ending, limits::brief_wait_us / 1000000);
    watch->action->terminate();
  });
}

WaitLimit::~WaitLimit() {
  if (!watch_) return;
  watch_->armed = false;
  // A watchdog that has fired is ending by itself; one still asleep is told
  // to end (without waiting: this coroutine may be ending).
  if (!watch_->fired) watchdog_->terminate();
}

bool WaitLimit::expired() const { return watch_ && watch_->fired; }

}  // namespace detail
}  // namespace api
}  // namespace engine
