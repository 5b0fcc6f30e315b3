#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "store_fixture.hh"

extern char** environ;

namespace store_test {

Probe::Probe(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  output_ = fds[0];
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
}

Probe::~Probe() {
  if (pid_ > 0) kill_hard();
  if (output_ >= 0) close(output_);
}

std::string Probe::wait_for(const std::string& text) {
  char c;
  std::size_t line_start = seen_.rfind('\n');
  line_start = line_start == std::string::npos ? 0 : line_start + 1;
  while (read(output_, &c, 1) == 1) {
    seen_.push_back(c);
    if (c == '\n') {
      if (seen_.find(text, line_start) != std::string::npos) return seen_;
      line_start = seen_.size();
    }
  }
  return seen_;
}

std::string Probe::finish() {
  char block[4096];
  ssize_t n;
  while ((n = read(output_, block, sizeof block)) > 0) seen_.append(block, n);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return seen_;
}

void Probe::kill_hard() {
  ::kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace store_test
