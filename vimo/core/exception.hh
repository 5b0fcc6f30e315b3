#pragma once
// The system's error classes.

#include <exception>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>

#include "vimo/core/backtrace.hh"

namespace vimo {

/// Exception is what every error of the system is: a message, the call stack
/// recorded where it was built, and optionally its cause. Nothing derives
/// from it but Error, and code throws Error or a class below it, never
/// Exception itself: catch Error (or a subsystem's own base below it).
///
///     try { parse(text); }
///     catch (vimo::Exception& e) {
///       vimo::Error outer("cannot read settings");
///       outer.inner_exception(std::make_unique<vimo::Exception>(e));
///       throw outer;
///     }
class Exception : public std::runtime_error {
 public:
  /// Records the calling thread's stack.
  explicit Exception(const std::string& message);
  Exception(const Backtrace& backtrace, const std::string& message);

  Exception(const Exception&) = default;
  Exception(Exception&& other) noexcept;
  Exception& operator=(const Exception&) = default;
  ~Exception() override;

  const Backtrace& backtrace() const { return backtrace_; }

  /// Makes `cause` the exception that led to this one, replacing any
  /// earlier cause. Copies of this exception share the cause.
  void inner_exception(std::unique_ptr<Exception> cause);
  const std::shared_ptr<Exception>& inner() const { return inner_; }

 private:
  Backtrace backtrace_;
  std::shared_ptr<Exception> inner_;
};

/// Error is the one root of the system's error classes: the plain error
/// ordinary code throws, and the base of every subsystem's own classes.
class Error : public Exception {
 public:
  using Exception::Exception;
};

namespace os {

/// KeyError reports a required environment variable that is not set.
class KeyError : public Error {
 public:
  explicit KeyError(const std::string& name);
};

}  // namespace os

/// Prints the message, the frames and then each cause in turn.
std::ostream& operator<<(std::ostream& out, const Exception& exception);

/// The text of `exception`, or of the exception being handled when it is
/// empty: what() for standard exceptions, "unknown exception type" for
/// anything else. Throws vimo::Exception outside a handler with no argument.
std::string exception_string(std::exception_ptr exception = {});

}  // namespace vimo
