#pragma once
// Starting a program with an argument vector.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "vimo/core/exception.hh"

namespace vimo {
namespace system {

/// StartError reports a program that could not be started; its text is
/// "unable to start <program>: <error number>".
class StartError : public Error {
 public:
  StartError(const std::string& program, int code);
  /// The system's error number (errno) of the failed start.
  int code() const { return code_; }

 private:
  int code_;
};

/// Process is a program started with an argument vector: no shell, no
/// quoting, nothing of the starting process's descriptors, signal mask or
/// signal handlers, in a session of its own. Destroying it neither waits for
/// the program nor ends it.
///
///     vimo::system::Process client({"/usr/bin/Tolvane", "--add", path});
///     // `client` may go; the program runs on
///
/// The starting thread owns the object; it is not shared between threads.
class Process {
 public:
  using Arguments = std::vector<std::string>;

  /// Takes `arguments` over (the caller's list is left empty) and starts the
  /// program named by the first, which must be an absolute path; each other
  /// entry reaches it as one argument, byte for byte. Standard input, output
  /// and error are /dev/null; every other descriptor is closed. Throws
  /// StartError when the program cannot be started, among others for a
  /// relative program path or an argument holding a zero byte (EINVAL), an
  /// argument list longer than the system takes (E2BIG), a missing or
  /// non-executable program (ENOENT, EACCES).
  explicit Process(Arguments&& arguments);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  /// Waits without a time limit until the program has ended and returns its
  /// exit status (128 plus the signal number for a program ended by a
  /// signal); later calls return the same value at once. Throws vimo::Error
  /// when the program was already collected elsewhere.
  int wait();

  /// The process id of the started program.
  pid_t id() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace system
}  // namespace vimo
