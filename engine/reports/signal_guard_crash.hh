#pragma once
// The two guards of the application's run that need no I/O service: the
// crash guard, whose handler leaves a marker for the next start, and the
// quit pipe, through which a quitting signal reaches an event loop.
#include <string>
#include <vector>

#include "engine/reports/signal_guard.hh"

namespace engine {

/// CrashGuard installs, while it lives, a handler for the crash signals
/// (SIGSEGV, SIGILL, SIGFPE, SIGABRT, SIGBUS) that writes the crash marker at
/// a path fixed at construction and ends the process with status 1. The
/// handler does only async-signal-safe work (open, write, close, _exit on a
/// precomputed path and text). One guard at a time.
///
///     engine::CrashGuard guard(engine::report::crash_marker_path(home));
class CrashGuard {
 public:
  /// Raises vimo::Error when `marker_path` is too long to keep or another
  /// CrashGuard lives.
  explicit CrashGuard(const std::string& marker_path);
  /// Puts the previous handlers back.
  ~CrashGuard();
  CrashGuard(const CrashGuard&) = delete;
  CrashGuard& operator=(const CrashGuard&) = delete;

  /// The signals the guard takes.
  static const std::vector<int>& signals();

 private:
  HandlerSignalGuard guard_;
};

/// QuitPipe turns SIGINT and SIGTERM, while it lives, into one byte each on
/// a pipe whose read end an event loop watches (`read_fd`); the handler only
/// writes that byte. `take` reads the signals that arrived. One at a time.
class QuitPipe {
 public:
  /// Raises vimo::Error when the pipe cannot be made or another QuitPipe
  /// lives.
  QuitPipe();
  ~QuitPipe();
  QuitPipe(const QuitPipe&) = delete;
  QuitPipe& operator=(const QuitPipe&) = delete;

  /// The non-blocking read end: readable once a quitting signal arrived.
  int read_fd() const { return read_fd_; }
  /// The signal numbers that arrived since the last call, oldest first;
  /// never blocks.
  std::vector<int> take();

 private:
  int read_fd_ = -1;
  HandlerSignalGuard guard_;
};

}  // namespace engine
