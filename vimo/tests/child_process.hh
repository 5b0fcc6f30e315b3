#pragma once
// Starts the helper processes of tests (the local service, the store, the
// relay, a driver) so that they never outlive the test that started them.
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

namespace vimo {
namespace testing {

/// The full path of `program`: itself when it holds a slash, else the first
/// executable of that name on PATH (empty when there is none).
inline std::string find_program(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  char const* path = std::getenv("PATH");
  std::string const folders = path ? path : "/usr/bin:/bin";
  std::string::size_type start = 0;
  for (;;) {
    auto const end = folders.find(':', start);
    std::string folder = folders.substr(start, end - start);
    if (folder.empty()) folder = ".";
    std::string const candidate = folder + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

/// The standard streams of a child: a descriptor to put on each (-1 keeps
/// the parent's), and descriptors the child closes before it starts.
struct ChildStreams {
  int in = -1;
  int out = -1;
  std::vector<int> close;
};

/// Starts `argv` with `streams` and returns its pid. The child gets SIGKILL
/// when the thread that started it ends, so a test that crashes or aborts
/// under a sanitizer takes its helpers with it instead of leaving them to
/// hold CTest's pipes until its time-out. Call it from the thread that
/// outlives the child (the test's own). Throws std::runtime_error when the
/// program is not found or fork fails.
inline pid_t spawn_tied(const std::vector<std::string>& argv, const ChildStreams& streams = {}) {
  if (argv.empty()) throw std::runtime_error("spawn_tied: no program");
  std::string const program = find_program(argv[0]);
  if (program.empty()) throw std::runtime_error("spawn_tied: " + argv[0] + " not found");
  // Everything the child needs is built before fork: after it, only calls
  // that are safe in a forked copy of a threaded process.
  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  for (auto& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  pid_t const parent = ::getpid();
  pid_t const pid = ::fork();
  if (pid < 0) throw std::runtime_error("spawn_tied: fork failed");
  if (pid > 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  if (streams.in >= 0) ::dup2(streams.in, 0);
  if (streams.out >= 0) ::dup2(streams.out, 1);
  for (int fd : streams.close) ::close(fd);
  if (streams.in > 2) ::close(streams.in);
  if (streams.out > 2) ::close(streams.out);
  ::execv(program.c_str(), pointers.data());
  ::_exit(127);
}

}  // namespace testing
}  // namespace vimo
