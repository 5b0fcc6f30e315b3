/*
 * Reacts to crash signals by writing a marker file and exiting, and to quit signals by writing a
 * byte to a pipe. Signal handlers can take no context argument here, so each guard passes its data
 * through file-level variables. These are set before the handler is installed and released after
 * it is removed, which is also why one instance of each guard may live at a time.
 */
#include "engine/reports/signal_guard_crash.hh"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.CrashGuard");

namespace engine {

namespace {

// What the crash handler reads: fixed before it is installed, never
// changed while it is.
char marker_path[PATH_MAX];
std::atomic<bool> crash_guard_alive{false};
constexpr char marker_text[] = "crashed by signal ";

// The quit pipe's write end, for the quit handler.
std::atomic<int> quit_write_fd{-1};

// Async-signal-safe: only open, write, close and _exit.
void on_crash(int number) {
  int fd = ::open(marker_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    (void)!::write(fd, marker_text, sizeof marker_text - 1);
    // The number's digits, written from the end of the buffer backwards.
    char digits[12];
    // Signal 11 fills the last three bytes with "11\n", so the file reads "crashed by signal 11".
    // Ten digits and the newline fit in the twelve bytes.
    std::size_t first = sizeof digits - 1;
    digits[first] = '\n';
    unsigned value = number < 0 ? 0u : static_cast<unsigned>(number);
    do {
      digits[--first] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && first > 0);
    (void)!::write(fd, digits + first, sizeof digits - first);
    ::close(fd);
  }
  ::_exit(1);
}

// Async-signal-safe: one write of one byte.
void on_quit(int number) {
  // The handler can interrupt code that is about to read errno, so its value is put back.
  int saved = errno;
  int fd = quit_write_fd.load();
  if (fd >= 0) {
    unsigned char byte = static_cast<unsigned char>(number);
    (void)!::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

const std::vector<int>& CrashGuard::signals() {
  static const std::vector<int> list = {SIGSEGV, SIGILL, SIGFPE, SIGABRT, SIGBUS};
  return list;
}

CrashGuard::CrashGuard(const std::string& path) : guard_(on_crash) {
  if (path.empty() || path.size() >= sizeof marker_path)
    throw vimo::Error(vimo::format_string("the crash marker path cannot be kept: %s", path));
  // Must precede the copy: a living guard's handler may read marker_path at any moment.
  if (crash_guard_alive.exchange(true)) throw vimo::Error("a crash guard is installed already");
  std::memcpy(marker_path, path.c_str(), path.size() + 1);
  VIMO_LOG(2, "crash marker at %s", path);
  guard_.install(signals());
}

CrashGuard::~CrashGuard() {
  guard_.restore();
  // Cleared after the restore, so a new guard cannot rewrite the path while the old handler is
  // installed.
  crash_guard_alive = false;
}

QuitPipe::QuitPipe() : guard_(on_quit) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw vimo::Error(vimo::format_string("cannot make the quit pipe: %s", std::strerror(errno)));
  int expected = -1;
  // Publishes the write end only if no other pipe holds the slot. The destructor does not run when
  // a constructor throws, so both ends are closed here.
  if (!quit_write_fd.compare_exchange_strong(expected, fds[1])) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw vimo::Error("a quit pipe is installed already");
  }
  read_fd_ = fds[0];
  guard_.install({SIGINT, SIGTERM});
}

QuitPipe::~QuitPipe() {
  // The handler goes first; otherwise a late signal could write to a closed or reused descriptor.
  guard_.restore();
  int fd = quit_write_fd.exchange(-1);
  if (fd >= 0) ::close(fd);
  if (read_fd_ >= 0) ::close(read_fd_);
}

std::vector<int> QuitPipe::take() {
  std::vector<int> arrived;
  unsigned char bytes[64];
  for (;;) {
    ssize_t n = ::read(read_fd_, bytes, sizeof bytes);
    // An empty non-blocking pipe makes read return -1, which ends the loop.
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) arrived.push_back(bytes[i]);
  }
  return arrived;
}

}  // namespace engine
