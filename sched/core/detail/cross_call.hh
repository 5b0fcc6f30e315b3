#pragma once
// What one cross-thread call shares between the thread that waits for it
// and the coroutine that runs it. Internal to the scheduler's `mt_run`.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "sched/duration.hh"

namespace sched {
namespace detail {

/// The error of a call that its scheduler stopped before it could run.
extern const char* const stopped_before_run;

/// CrossCallState is the meeting point of one cross-thread call: its caller
/// and its coroutine each hold it by shared pointer, so a caller that stops
/// waiting leaves the coroutine nothing of the caller's to touch, and the
/// last of the two to let go frees it. Every field is guarded by `mutex_`.
class CrossCallState {
 public:
  enum class Stage {
    queued,     // handed to the scheduler, not started: the caller may take it back
    running,    // the action runs; its caller may have stopped waiting
    finished,   // the action ended; `error_` holds what it threw, if anything
    withdrawn,  // taken back before it started: it never runs
  };

  /// A call whose caller waits until `deadline` (none: until it ends).
  /// `taken_back` counts the calls of its scheduler that were taken back
  /// and still wait for their turn (the scheduler's, which outlives them).
  CrossCallState(std::optional<Clock::time_point> deadline, std::atomic<std::uint32_t>& taken_back)
      : deadline_(deadline), taken_back_(taken_back) {}
  CrossCallState(const CrossCallState&) = delete;
  CrossCallState& operator=(const CrossCallState&) = delete;

  /// The coroutine, before the action: whether it may run. False once the
  /// call was withdrawn, and when its deadline passed before it could
  /// start (it is withdrawn then, and the caller told at once).
  bool start();
  /// The coroutine: the action ended (`error` null when it returned), or
  /// the coroutine is dropped without having started. Wakes the caller;
  /// nothing once the call was withdrawn.
  void finish(std::exception_ptr error);
  /// The caller: waits until the action ends or the deadline passes. Gives
  /// `finished`, `withdrawn` (the action never runs) or `running` (the
  /// caller stops waiting and the action goes on without it).
  Stage wait();
  /// What the action threw; for the caller once `wait` gave `finished`.
  std::exception_ptr error();

 private:
  // The call's turn came (or its coroutine went): it no longer counts
  // among those taken back.
  void turn_came();

  std::mutex mutex_;
  std::condition_variable condition_;
  const std::optional<Clock::time_point> deadline_;
  std::atomic<std::uint32_t>& taken_back_;
  Stage stage_ = Stage::queued;
  // The caller stopped waiting while the action ran.
  bool abandoned_ = false;
  // Counted in `taken_back_`.
  bool counted_ = false;
  std::exception_ptr error_;
};

/// CrossCall adds the slot of the action's result, written by the coroutine
/// before `finish` and read by the caller only after `wait` gave `finished`.
template <class T>
class CrossCall : public CrossCallState {
 public:
  using Slot = std::conditional_t<std::is_void<T>::value, char, T>;
  using CrossCallState::CrossCallState;
  std::optional<Slot> result;
};

/// CrossCallEnd is held by the coroutine's action (by every copy of it): the
/// call learns of its end through `finish`, or, when the coroutine is
/// dropped without having run (its scheduler stopping), from the
/// destructor, which fails the caller instead of leaving it waiting.
class CrossCallEnd {
 public:
  explicit CrossCallEnd(std::shared_ptr<CrossCallState> call) : call_(std::move(call)) {}
  CrossCallEnd(const CrossCallEnd&) = delete;
  CrossCallEnd& operator=(const CrossCallEnd&) = delete;
  ~CrossCallEnd();

  void finish(std::exception_ptr error) {
    finished_ = true;
    call_->finish(std::move(error));
  }

 private:
  std::shared_ptr<CrossCallState> call_;
  bool finished_ = false;
};

}  // namespace detail
}  // namespace sched
