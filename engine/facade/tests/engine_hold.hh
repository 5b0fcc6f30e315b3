#pragma once
// What the tests of a busy engine share: the engine thread held by long
// work, and the time a call took.
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "engine/facade/frame/frame.hh"
#include "engine/facade/frame/limits.hh"

namespace engine_test {

using Clock = std::chrono::steady_clock;

/// How long a call of the interface waits for the engine at the most.
inline constexpr auto call_limit = std::chrono::microseconds(engine::api::limits::brief_wait_us);
/// Far beyond the limit, for a loaded machine, and far below a hold: a call
/// that waited for the engine thread would take as long as the hold.
inline constexpr auto call_margin = std::chrono::seconds(10);

/// How long `call` took on the calling thread.
template <class F>
Clock::duration timed(F call) {
  const auto began = Clock::now();
  call();
  return Clock::now() - began;
}

/// EngineHold holds the engine thread itself, as long work does (not a
/// coroutine's wait), from its construction until `release` or its end, a
/// minute at most: an action that blocks the thread, handed over through
/// the facade by a thread of its own.
class EngineHold {
 public:
  explicit EngineHold(engine::Engine* engine)
      : open_(opened_.get_future().share()), holding_(held_.get_future()) {
    holder_ = std::thread([this, engine] {
      engine::api::run_slow(engine, "long work", [this](engine::State&) {
        held_.set_value();
        open_.wait_for(std::chrono::minutes(1));
        return engine::api::status::ok;
      });
    });
  }
  ~EngineHold() { release(); }
  EngineHold(const EngineHold&) = delete;
  EngineHold& operator=(const EngineHold&) = delete;

  /// Whether the action came to hold the thread (it may wait its turn).
  bool held() { return holding_.wait_for(std::chrono::seconds(30)) == std::future_status::ready; }
  /// Lets the thread go, once its action has ended.
  void release() {
    std::call_once(released_, [this] {
      opened_.set_value();
      holder_.join();
    });
  }

 private:
  std::promise<void> held_;
  std::promise<void> opened_;
  std::shared_future<void> open_;
  std::future<void> holding_;
  std::once_flag released_;
  std::thread holder_;
};

}  // namespace engine_test
