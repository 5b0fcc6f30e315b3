#include "engine/facade/frame.hh"

#include <thread>

#include "engine/facade/refusals.hh"
#include "engine/facade/texts.hh"
#include "vimo/exception.hh"
#include "vimo/log.hh"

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

}  // namespace detail
}  // namespace api
}  // namespace engine
