/*
 * Builds the scheduler's exceptions with their complete message text at construction, so what()
 * has nothing left to format. CallTimeout passes its text through Timeout, which also keeps the
 * delay.
 */
#include "sched/exceptions.hh"

#include "vimo/core/format.hh"

namespace sched {

namespace {
// The placeholders are filled in order, so the arguments in call_message must follow the wording
// of each pattern.
const char* const terminate_pattern = "coroutine %s terminated";
const char* const timeout_pattern = "timed out after %s";
const char* const call_running_pattern = "%s did not end within %s: its caller stopped waiting";
const char* const call_withdrawn_pattern =
    "%s did not start within %s: its scheduler was busy, and it was taken back";
const char* const call_refused_pattern =
    "%s was not handed over: its scheduler is busy still with a call taken back";

std::string call_message(const std::string& name, const Duration& delay, CallTimeout::Kind kind) {
  switch (kind) {
    case CallTimeout::Kind::taken_back:
      return vimo::format_string(call_withdrawn_pattern, name, duration_string(delay));
    case CallTimeout::Kind::refused:
      // This pattern has no place for a delay, so only the name is passed.
      return vimo::format_string(call_refused_pattern, name);
    case CallTimeout::Kind::unfinished:
      return vimo::format_string(call_running_pattern, name, duration_string(delay));
  }
  // Reached only for a value outside the listed kinds; it keeps the function from ending without a
  // result.
  return vimo::format_string(call_withdrawn_pattern, name, duration_string(delay));
}

}  // namespace

Terminate::Terminate(const std::string& name)
    : message_(vimo::format_string(terminate_pattern, name)) {}

// The pointer refers to message_ and is valid only as long as this exception object.
const char* Terminate::what() const noexcept { return message_.c_str(); }

Timeout::Timeout(const Duration& delay)
    : Timeout(delay, vimo::format_string(timeout_pattern, duration_string(delay))) {}

Timeout::Timeout(const Duration& delay, const std::string& message)
    : vimo::Error(message), delay_(delay) {}

CallTimeout::CallTimeout(const std::string& name, const Duration& delay, Kind kind)
    : Timeout(delay, call_message(name, delay, kind)), kind_(kind) {}

Exception::Exception(const std::string& message) : vimo::Error(message) {}

Exception::Exception(const vimo::Backtrace& backtrace, const std::string& message)
    : vimo::Error(backtrace, message) {}

std::exception_ptr timeout_exception(const Duration& delay) {
  // Makes the pointer without a throw at the call site; rethrown, it is caught as Timeout. Two
  // seconds read "timed out after 00:00:02.000000".
  return std::make_exception_ptr(Timeout(delay));
}

}  // namespace sched
