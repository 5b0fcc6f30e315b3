#pragma once
// The facade frame: every entry runs one named action on the engine thread
// and answers with a status (or a value and a status).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/facade/status.hh"
#include "engine/run/engine.hh"
#include "engine/state/state.hh"
#include "sched/exceptions.hh"
#include "vimo/core/assert.hh"

namespace sched {
class Thread;
}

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

/// How long the calling thread may wait for an action: `brief` actions are
/// the ones the interface calls on its own thread, ended after
/// limits::brief_wait_us; `slow` ones (signing in and out) run until they
/// end, within limits of their own.
enum class Wait { brief, slow };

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
/// Refuses an argument of the interface: raises ArgumentRefused (status -3)
/// naming `what` unless `good`. Never an assertion.
void require(bool good, const char* what);
/// Refuses a text longer than limits::text_bytes_max.
void require_text(const std::string& text, const char* what);
/// How a refusal names a null engine handle.
const char* null_handle_text();

/// ArgumentRefused is an entry's refusal of an argument it was given.
class ArgumentRefused : public engine::Error {
 public:
  explicit ArgumentRefused(const char* what);
};

/// WaitExceeded ends a brief action that waited too long (status -2, as a
/// service that does not answer).
class WaitExceeded : public engine::Error {
 public:
  explicit WaitExceeded(const std::string& name);
};

/// WaitLimit ends the running coroutine (the action's) when `wait` is brief
/// and it has not ended after limits::brief_wait_us; its destruction stops
/// the watch. Engine thread.
class WaitLimit {
 public:
  WaitLimit(const std::string& name, Wait wait);
  ~WaitLimit();
  WaitLimit(const WaitLimit&) = delete;
  WaitLimit& operator=(const WaitLimit&) = delete;
  /// Whether the limit ended the action.
  bool expired() const;

  struct Watch;

 private:
  std::shared_ptr<Watch> watch_;
  std::shared_ptr<sched::Thread> watchdog_;
};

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
/// on the engine thread and blocks the calling thread until it has ended,
/// at most limits::brief_wait_us for a `brief` action. Status form when
/// `action` returns int, else a Result. A null handle, a call from the
/// engine thread itself, or one after the engine thread ended, fails with
/// a status instead of waiting.
template <class F>
auto run_waiting(Engine* engine, const std::string& name, detail::Wait wait, F&& action) {
  return call_with_status(name, [&]() {
    if (engine == nullptr) throw detail::ArgumentRefused(detail::null_handle_text());
    detail::action_started(name);
    detail::check_caller(*engine);
    return engine->scheduler.mt_run(name, [&]() {
      detail::WaitLimit limit(name, wait);
      try {
        return action(detail::state_of(*engine));
      } catch (const sched::Terminate&) {
        if (limit.expired()) throw detail::WaitExceeded(name);
        throw;
      }
    });
  });
}

/// An action the interface calls on its own thread: brief.
template <class F>
auto run_named(Engine* engine, const std::string& name, F&& action) {
  return run_waiting(engine, name, detail::Wait::brief, std::forward<F>(action));
}

/// An action that may take long (signing in and out).
template <class F>
auto run_slow(Engine* engine, const std::string& name, F&& action) {
  return run_waiting(engine, name, detail::Wait::slow, std::forward<F>(action));
}

}  // namespace api
}  // namespace engine
