#include "vimo/tests/child_process.hh"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace {

using vimo::testing::spawn_tied;

/// Waits for `pid` (a child, or an orphan this process reaps) to end, at most
/// `seconds`; returns its wait status, or -1 when it did not end in time.
int wait_ended(pid_t pid, int seconds) {
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() > end) return -1;
    ::usleep(20 * 1000);
  }
}

TEST(ChildProcess, HelperEndsWhenTheTestThatStartedItCrashes) {
  // This process reaps the orphan, so its end can be seen here.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t const test = ::fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    // The test: it starts a helper, sees it running, and dies.
    ::close(fds[0]);
    int up[2];
    if (::pipe(up) != 0) ::_exit(2);
    pid_t const helper = spawn_tied({"sh", "-c", "echo up; exec sleep 600"}, {-1, up[1], {up[0]}});
    ::close(up[1]);
    char line[3];
    if (::read(up[0], line, sizeof line) != sizeof line) ::_exit(2);
    if (::write(fds[1], &helper, sizeof helper) != sizeof helper) ::_exit(2);
    ::raise(SIGKILL);
  }
  ::close(fds[1]);
  pid_t helper = 0;
  ASSERT_EQ(::read(fds[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
  ::close(fds[0]);
  int const test_status = wait_ended(test, 60);
  ASSERT_TRUE(WIFSIGNALED(test_status));
  int const helper_status = wait_ended(helper, 60);
  if (helper_status == -1) ::kill(helper, SIGKILL);
  ASSERT_NE(helper_status, -1) << "the helper outlived its test";
  EXPECT_TRUE(WIFSIGNALED(helper_status));
  EXPECT_EQ(WTERMSIG(helper_status), SIGKILL);
}

TEST(ChildProcess, StreamsReachTheChild) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t const child = spawn_tied({"echo", "ready"}, {-1, fds[1], {fds[0]}});
  ::close(fds[1]);
  char text[16] = {};
  ssize_t const got = ::read(fds[0], text, sizeof text - 1);
  ::close(fds[0]);
  EXPECT_EQ(std::string(text, got > 0 ? got : 0), "ready\n");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ChildProcess, UnknownProgramIsRefused) {
  EXPECT_THROW(spawn_tied({"tolvane-no-such-program"}), std::runtime_error);
}

}  // namespace
