#pragma once
// The facade frame: every entry runs one named action on the engine thread
// and answers with a status (or a value and a status).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/facade/status.hh"
#include "engine/run/engine.hh"
#include "engine/run/interface_queue.hh"
#include "engine/state/state.hh"
#include "sched/core/scheduler.hh"
#include "sched/duration.hh"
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

/// Logs a failed action (its name and the error's text) and returns the
/// error's status. Runs inside a handler.
std::int32_t action_failed(const std::string& name) noexcept;
/// The checks and the log line before an action is handed over; returns
/// the engine. Raises ArgumentRefused for a null handle, and vimo::Error on
/// the engine's own thread, which would wait for itself.
Engine& hand_over(Engine* engine, const std::string& name);
/// When the caller of a brief action made now stops waiting for it.
sched::Clock::time_point brief_deadline();
/// When the caller of a sign-out made now stops waiting for it.
sched::Clock::time_point sign_out_deadline();
/// The engine's State for an action; raises when the engine has none.
State& state_of(Engine& engine);
/// Refuses an argument of the interface: raises ArgumentRefused (status -3)
/// naming `what` unless `good`. Never an assertion.
void require(bool good, const char* what);
/// Refuses a text longer than limits::text_bytes_max.
void require_text(const std::string& text, const char* what);

/// ArgumentRefused is an entry's refusal of an argument it was given.
class ArgumentRefused : public engine::Error {
 public:
  explicit ArgumentRefused(const char* what);
};

/// WaitExceeded is the failure of a brief action that did not end by its
/// caller's deadline (status -2, as a service that does not answer).
class WaitExceeded : public engine::Error {
 public:
  /// How it ended: the engine thread was busy all along and the action
  /// never ran; it was not handed over, the engine thread being busy still
  /// with an earlier call dropped so; it began but the engine thread is
  /// busy (with it or with other work), and it goes on without its caller;
  /// the deadline ended it.
  enum class Kind { not_started, refused, unfinished, ended };
  WaitExceeded(const std::string& name, Kind kind);
};

/// How a brief action's wait ended when its caller stopped waiting.
WaitExceeded::Kind waited(const sched::CallTimeout& timeout);

/// ActionWatch is what a brief action holds while it runs on the engine
/// thread: it lists the action among the engine's interface actions (which
/// end before the State goes, also when their caller stopped waiting), and
/// ends the action when it is still under way limits::brief_end_margin_us
/// before its caller's `deadline`; its destruction stops the watch. Engine
/// thread, inside the action's coroutine.
class ActionWatch {
 public:
  ActionWatch(Engine& engine, const std::string& name, sched::Clock::time_point deadline);
  ~ActionWatch();
  ActionWatch(const ActionWatch&) = delete;
  ActionWatch& operator=(const ActionWatch&) = delete;
  /// Whether the watch ended the action.
  bool expired() const;

  struct Watch;

 private:
  InterfaceActions::Entry entry_;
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

/// An action the interface calls on its own thread: runs `action` (called
/// with the engine's State) as the coroutine `name` on the engine thread
/// and blocks the calling thread until it has ended, at most
/// limits::brief_wait_us however busy the engine thread is; then it fails
/// with -2 (WaitExceeded). An action still queued then never runs; one
/// that runs is ended on the engine thread, or goes on without its caller
/// while that thread is busy. So `action` owns what it uses: it captures
/// copies, never references to the caller's arguments, and hands its
/// answer back as its result (run_into stores one in an entry's output).
/// Status form when `action` returns int, else a Result. A null handle, a
/// call from the engine thread itself, or one after the engine thread
/// ended, fails with a status instead of waiting.
template <class F>
auto run_named(Engine* engine, const std::string& name, F action) {
  return call_with_status(name, [&]() {
    Engine* target = &detail::hand_over(engine, name);
    const sched::Clock::time_point deadline = detail::brief_deadline();
    try {
      return target->scheduler.mt_run_until(
          name, deadline, [target, name, deadline, action = std::move(action)]() mutable {
            detail::ActionWatch watch(*target, name, deadline);
            try {
              return action(detail::state_of(*target));
            } catch (const sched::Terminate&) {
              if (watch.expired())
                throw detail::WaitExceeded(name, detail::WaitExceeded::Kind::ended);
              throw;
            }
          });
    } catch (const sched::CallTimeout& timeout) {
      throw detail::WaitExceeded(name, detail::waited(timeout));
    }
  });
}

/// A brief action whose value the calling thread stores in `out` once it
/// succeeded (`out` stays as it was otherwise); the status.
template <class T, class F>
std::int32_t run_into(Engine* engine, const std::string& name, T& out, F action) {
  // Held in an optional: the records have no empty value, and a number
  // would read as a status.
  Result<std::optional<T>> result =
      run_named(engine, name, [action = std::move(action)](State& state) mutable {
        return std::optional<T>(action(state));
      });
  if (succeeded(result.status)) out = std::move(*result.value);
  return result.status;
}

/// A sign-out: runs `action` (which owns what it uses) like run_named, but
/// the calling thread waits at most limits::sign_out_wait_us, and an action
/// that began by then is never ended from outside: it finishes its work on
/// the engine thread, within its own limits, before the State goes. One
/// that had not begun never runs. Status form.
template <class F>
std::int32_t run_lasting(Engine* engine, const std::string& name, F action) {
  return call_with_status(name, [&]() -> std::int32_t {
    Engine* target = &detail::hand_over(engine, name);
    try {
      return target->scheduler.mt_run_until(
          name, detail::sign_out_deadline(),
          [target, action = std::move(action)]() mutable -> std::int32_t {
            InterfaceActions::Lasting lasting(target->interface_actions);
            return action(detail::state_of(*target));
          });
    } catch (const sched::CallTimeout& timeout) {
      throw detail::WaitExceeded(name, detail::waited(timeout));
    }
  });
}

/// An action that may take long (signing in and out): runs like run_named
/// but the calling thread waits until it ends, within the action's own
/// limits, so it may borrow the caller's arguments. The interface signs in
/// and up on a pool thread; signing out is run_lasting.
template <class F>
auto run_slow(Engine* engine, const std::string& name, F&& action) {
  return call_with_status(name, [&]() {
    Engine& target = detail::hand_over(engine, name);
    return target.scheduler.mt_run(name, [&]() { return action(detail::state_of(target)); });
  });
}

}  // namespace api
}  // namespace engine
