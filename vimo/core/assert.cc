/*
 * Reports failed assertions: the failure is logged, and then either the process aborts or an
 * AssertError is thrown, whose constructor logs its message and a backtrace.
 */
#include "vimo/core/assert.hh"

#include <cstdlib>

#include "vimo/core/backtrace.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vimo.assert");

namespace vimo {

AssertError::AssertError(const char* expression, const char* file, long long line) {
  try {
    message_ = format_string("assertion '%s' failed at %s:%s", expression, file, line);
  } catch (...) {
    // what() answers with its fallback text.
  }
  VIMO_ERROR("%s", message_);
  std::ostringstream frames;
  frames << capture_backtrace();
  VIMO_ERROR("%s", frames.str());
}

const char* AssertError::what() const noexcept {
  return message_.empty() ? "AssertError (could not build the error string)" : message_.c_str();
}

void assertion_failed(const std::string& expression, const char* file, int line) {
  // The exception being handled is logged first, because the abort or the new throw below could
  // otherwise hide it.
  if (std::current_exception())
    VIMO_ERROR("assertion '%s' failed at %s:%s while handling: %s", expression, file, line,
               exception_string());
  if (os::inenv(real_assert_variable)) {
    VIMO_ERROR("assertion '%s' failed at %s:%s, aborting", expression.c_str(), file, line);
    std::abort();
  }
  throw AssertError(expression.c_str(), file, line);
}

void unreachable() { assertion_failed("unreachable code reached", "", 0); }

}  // namespace vimo
