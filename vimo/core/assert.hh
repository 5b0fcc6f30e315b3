#pragma once
// vimo/core/: errors, assertions, backtraces, formatting, the environment, log statements.
// Assertions: checks of the program's own invariants.
//
// A failed assertion throws vimo::AssertError, or, when the environment
// variable VIMO_REAL_ASSERT is set (at any value), logs and aborts. Bad input
// from outside is never checked with an assertion: it raises an error.

#include <exception>
#include <string>

namespace vimo {

/// The variable that turns failed assertions into aborts.
constexpr const char* real_assert_variable = "VIMO_REAL_ASSERT";

/// AssertError reports a failed assertion. It is not a vimo::Exception, so
/// handlers of the system's errors do not catch it.
class AssertError : public std::exception {
 public:
  AssertError(const char* expression, const char* file, long long line);
  const char* what() const noexcept override;

 private:
  std::string message_;
};

/// Never returns: throws AssertError or aborts.
[[noreturn]] void assertion_failed(const std::string& expression, const char* file, int line);

inline void check_assert(bool condition, const std::string& expression, const char* file,
                         int line) {
  if (!condition) assertion_failed(expression, file, line);
}

/// Marks code that must never run.
[[noreturn]] void unreachable();

}  // namespace vimo

#define VIMO_ASSERT(condition)                                                  \
  do {                                                                          \
    if (!(condition)) ::vimo::assertion_failed(#condition, __FILE__, __LINE__); \
  } while (false)

/// Like VIMO_ASSERT, with a message formatted only on failure.
#define VIMO_ASSERT_MSG(condition, ...)                                                 \
  do {                                                                                  \
    if (!(condition))                                                                   \
      ::vimo::assertion_failed(::vimo::format_string(__VA_ARGS__), __FILE__, __LINE__); \
  } while (false)

#include "vimo/core/format.hh"
