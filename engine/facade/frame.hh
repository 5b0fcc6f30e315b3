#pragma once
// The facade frame: every entry runs one named action on the engine thread
// and answers with a status (or a value and a status).
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/engine.hh"
#include "engine/facade/status.hh"
#include "engine/state.hh"
#include "vimo/assert.hh"

namespace engine {
namespace api {

/// Result is what a value entry's action gives back: the status and, on
/// success, the value; on failure the value is the type's empty value.
template <class T>
struct Result {
  std::int32_t status = status::failed;
  T value{};
};

namespace detail {

/// Logs a failed action (its name and the error's text) and returns the
/// error's status. Runs inside a handler.
std::int32_t action_failed(const std::string& name) noexcept;
/// Logs the hand-over of an action.
void action_started(const std::string& name);
/// The engine's State for an action; raises when the engine has none.
State& state_of(Engine& engine);
/// Raises vimo::Error when called on the engine's own thread, which would
/// wait for itself.
void check_caller(const Engine& engine);

}  // namespace detail

/// Calls `action` once; returns its status (status form, `action` returns
/// int), or a Result with status 1 and its value. Whatever it throws is
/// logged and becomes the status of the facade's table; nothing escapes.
template <class F>
auto call_with_status(const std::string& name, F&& action) noexcept {
  using T = std::invoke_result_t<F&>;
  if constexpr (std::is_same<T, int>::value || std::is_same<T, std::int32_t>::value) {
    try {
      return static_cast<std::int32_t>(action());
    } catch (...) {
      return detail::action_failed(name);
    }
  } else {
    Result<T> result;
    try {
      result.value = action();
      result.status = status::ok;
    } catch (...) {
      result.status = detail::action_failed(name);
      result.value = T{};
    }
    return result;
  }
}

/// Runs `action` (called with the engine's State) as the coroutine `name`
/// on the engine thread and blocks the calling thread until it has ended.
/// Status form when `action` returns int, else a Result. A call from the
/// engine thread itself, or after the engine thread ended, fails with a
/// status instead of waiting. Asserts the handle.
template <class F>
auto run_named(Engine* engine, const std::string& name, F&& action) {
  VIMO_ASSERT(engine != nullptr);
  return call_with_status(name, [&]() {
    detail::action_started(name);
    detail::check_caller(*engine);
    return engine->scheduler.mt_run(name, [&]() { return action(detail::state_of(*engine)); });
  });
}

}  // namespace api
}  // namespace engine
