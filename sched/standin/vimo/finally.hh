/*
 * Runs a stored callback at scope exit unless `abort` dropped it.
 */
#pragma once
#include <functional>
namespace vimo {
class Finally {
 public:
  explicit Finally(std::function<void()> f) : f_(std::move(f)) {}
  // Lets exceptions out, so the callback must not throw during unwinding.
  ~Finally() noexcept(false) { if (f_) { auto f = std::move(f_); f_ = nullptr; f(); } }
  void abort() { f_ = nullptr; }
 private:
  std::function<void()> f_;
};
class SafeFinally {
 public:
  explicit SafeFinally(std::function<void()> f) : f_(std::move(f)) {}
  ~SafeFinally() { if (f_) try { f_(); } catch (...) {} }
  void abort() { f_ = nullptr; }
 private:
  std::function<void()> f_;
};
}  // namespace vimo
