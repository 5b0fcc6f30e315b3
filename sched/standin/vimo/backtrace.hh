/*
 * Holds a call stack as a list of frames in the order they were added, with functions to capture,
 * demangle and print.
 */
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>
namespace vimo {
struct StackFrame {
  std::string symbol, mangled, demangled;
  std::uintptr_t address = 0;
  std::uint32_t offset = 0;
};
class Backtrace {
 public:
  const std::vector<StackFrame>& frames() const { return frames_; }
  std::size_t size() const { return frames_.size(); }
  bool empty() const { return frames_.empty(); }
  // Taken by value and moved, so a temporary frame's strings are not copied.
  void push_back(StackFrame f) { frames_.push_back(std::move(f)); }
 private:
  std::vector<StackFrame> frames_;
};
Backtrace capture_backtrace();
std::string demangle(const std::string& name);
std::ostream& operator<<(std::ostream& out, const Backtrace& backtrace);
}  // namespace vimo
