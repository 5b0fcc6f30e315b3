#pragma once
// The scheduler's own exception classes.

#include <exception>
#include <string>

#include "sched/duration.hh"
#include "vimo/core/exception.hh"

namespace sched {

/// Terminate is thrown inside a coroutine to end it. It derives from the
/// standard exception class only, so handlers of the system's own errors
/// (`catch (vimo::Error&)`) let it pass.
class Terminate : public std::exception {
 public:
  explicit Terminate(const std::string& name);
  const char* what() const noexcept override;

 private:
  std::string message_;
};

/// Timeout reports a timed wait that was given up after `delay`.
class Timeout : public vimo::Error {
 public:
  explicit Timeout(const Duration& delay);
  Duration delay() const { return delay_; }

 protected:
  Timeout(const Duration& delay, const std::string& message);

 private:
  Duration delay_;
};

/// CallTimeout is raised to a cross-thread caller that stopped waiting at
/// its deadline (`Scheduler::mt_run_until`) after `delay`.
class CallTimeout : public Timeout {
 public:
  /// What became of the action: taken back before it began (it never
  /// runs); never handed over, the scheduler's thread being busy still
  /// with an earlier call taken back; begun (it goes on without its caller).
  enum class Kind { taken_back, refused, unfinished };
  CallTimeout(const std::string& name, const Duration& delay, Kind kind);
  Kind kind() const { return kind_; }
  bool started() const { return kind_ == Kind::unfinished; }

 private:
  Kind kind_;
};

/// Exception is the scheduler's error with a backtrace, raised into the
/// waiters of an operation whose asynchronous work failed.
class Exception : public vimo::Error {
 public:
  explicit Exception(const std::string& message);
  Exception(const vimo::Backtrace& backtrace, const std::string& message);
};

/// TimerError is raised into a sleep's waiters when its timer fails with
/// anything but a cancellation.
class TimerError : public Exception {
 public:
  using Exception::Exception;
};

/// An exception holder for a `Timeout` of `delay`, for code that gives up a
/// timed wait and hands the error to its waiters.
std::exception_ptr timeout_exception(const Duration& delay);

}  // namespace sched
