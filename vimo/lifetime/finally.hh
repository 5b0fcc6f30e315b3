#pragma once
// vimo/lifetime/: scope guards, values built once or for one action, observed values.
// Scope guards: clean-up that runs when a block is left.
//
//     vimo::Finally remove_partial([&] { fs::remove(partial); });
//     write_everything(partial);
//     remove_partial.abort();  // done: keep the file

#include <functional>

namespace vimo {

/// Finally runs its action when destroyed unless disarmed; an exception of
/// the action leaves the destructor.
class Finally {
 public:
  Finally();
  explicit Finally(const std::function<void()>& action);
  ~Finally() noexcept(false);
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

  /// Disarms the guard.
  void abort();

 private:
  std::function<void()> action_;
};

/// SafeFinally runs its action when destroyed unless disarmed, and never
/// lets an exception out: a throwing action is a failed assertion, which is
/// logged (and aborts the process under VIMO_REAL_ASSERT).
class SafeFinally {
 public:
  SafeFinally();
  explicit SafeFinally(const std::function<void()>& action);
  ~SafeFinally();
  SafeFinally(const SafeFinally&) = delete;
  SafeFinally& operator=(const SafeFinally&) = delete;

  void abort();

 private:
  std::function<void()> action_;
};

namespace detail {
/// Reports an exception that escaped a clean-up which may not throw: logs it
/// as a failed assertion and goes on (or aborts under VIMO_REAL_ASSERT).
void cleanup_failed(const char* what, const char* file, int line) noexcept;
}  // namespace detail

}  // namespace vimo
