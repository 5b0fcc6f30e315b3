/*
 * Runs a child program for a test, gathers its piped output in one growing string, and reaps it
 * either after its output ends or by killing it.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "store_fixture.hh"

namespace store_test {

Probe::Probe(const std::vector<std::string>& argv)
    : output_(objectstore::testing::spawn_with_output(argv, pid_)) {}

Probe::~Probe() {
  // A reaped child has pid_ -1, and kill with -1 would signal every process it may reach.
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
  // The output ended without the text, so callers must check what they get.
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
