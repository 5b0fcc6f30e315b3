/*
 * Sends a failed condition, with its text and place in the source, to `assertion_failed`, which
 * does not return.
 */
#pragma once
#include <exception>
#include <string>
#include "vimo/format.hh"
namespace vimo {
class AssertError : public std::exception {
 public:
  explicit AssertError(std::string m) : m_(std::move(m)) {}
  const char* what() const noexcept override { return m_.c_str(); }
 private:
  std::string m_;
};
[[noreturn]] void assertion_failed(const std::string& expr, const char* file, int line);
inline void check_assert(bool c, const std::string& e, const char* file, int line) { if (!c) assertion_failed(e, file, line); }
[[noreturn]] void unreachable();
}  // namespace vimo
#define VIMO_ASSERT(cond) do { if (!(cond)) ::vimo::assertion_failed(#cond, __FILE__, __LINE__); } while (0)
// The message arguments are evaluated only when `cond` is false, so they must not carry side
// effects the program needs.
#define VIMO_ASSERT_MSG(cond, ...) do { if (!(cond)) ::vimo::assertion_failed(::vimo::format_string(__VA_ARGS__), __FILE__, __LINE__); } while (0)
