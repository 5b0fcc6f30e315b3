#include "sched/exceptions.hh"

#include "vimo/core/format.hh"

namespace sched {

namespace {
const char* const terminate_pattern = "coroutine %s terminated";
const char* const timeout_pattern = "timed out after %s";
}  // namespace

Terminate::Terminate(const std::string& name)
    : message_(vimo::format_string(terminate_pattern, name)) {}

const char* Terminate::what() const noexcept { return message_.c_str(); }

Timeout::Timeout(const Duration& delay)
    : vimo::Error(vimo::format_string(timeout_pattern, duration_string(delay))), delay_(delay) {}

Exception::Exception(const std::string& message) : vimo::Error(message) {}

Exception::Exception(const vimo::Backtrace& backtrace, const std::string& message)
    : vimo::Error(backtrace, message) {}

std::exception_ptr timeout_exception(const Duration& delay) {
  return std::make_exception_ptr(Timeout(delay));
}

}  // namespace sched
