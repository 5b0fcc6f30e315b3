/*
 * Turns a broken assumption into an exception: the macros test a condition and, when it is false,
 * call assertion_failed with the place, which throws AssertError.
 */
#pragma once
// Local stand-in until the support library lands on main.
#include <exception>
#include <string>
#include "vimo/format.hh"
namespace vimo {
// Derives from std::exception directly, so handlers for vimo::Exception do not catch it.
class AssertError : public std::exception {
 public:
  explicit AssertError(std::string m) : message_(std::move(m)) {}
  const char* what() const noexcept override { return message_.c_str(); }
 private:
  std::string message_;
};
[[noreturn]] inline void assertion_failed(const std::string& expr, const char* file, int line) {
  // The expression is passed as an argument, so a percent sign in it is not read as a format
  // directive.
  throw AssertError(format_string("assertion '%s' failed at %s:%s", expr, file, line));
}
[[noreturn]] inline void unreachable() { assertion_failed("unreachable", __FILE__, __LINE__); }
}  // namespace vimo
#define VIMO_ASSERT(cond) do { if (!(cond)) ::vimo::assertion_failed(#cond, __FILE__, __LINE__); } while (0)
// The message arguments are evaluated only when the condition fails.
#define VIMO_ASSERT_MSG(cond, ...) do { if (!(cond)) ::vimo::assertion_failed(::vimo::format_string(__VA_ARGS__), __FILE__, __LINE__); } while (0)
