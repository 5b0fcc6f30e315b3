#pragma once
// Local stand-in until the support library lands on main.
#include <functional>
namespace vimo {
class SafeFinally {
 public:
  explicit SafeFinally(std::function<void()> action) : action_(std::move(action)) {}
  ~SafeFinally() { if (action_) { try { action_(); } catch (...) {} } }
  void abort() { action_ = nullptr; }
  SafeFinally(const SafeFinally&) = delete;
  SafeFinally& operator=(const SafeFinally&) = delete;
 private:
  std::function<void()> action_;
};
}  // namespace vimo
