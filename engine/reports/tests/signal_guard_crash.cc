// The crash guard and the quit pipe with real signals.
#include "engine/reports/signal_guard_crash.hh"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include "vimo/core/exception.hh"

namespace {

namespace bfs = boost::filesystem;

void (*current_handler(int number))(int) {
  struct sigaction action {};
  ::sigaction(number, nullptr, &action);
  return action.sa_handler;
}

class CrashGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = bfs::temp_directory_path() / bfs::unique_path("crash-guard-%%%%%%%%");
    bfs::create_directories(folder);
    marker = (folder / "crashed.marker").string();
  }
  void TearDown() override { bfs::remove_all(folder); }
  bfs::path folder;
  std::string marker;
};

TEST_F(CrashGuardTest, ACrashingChildLeavesTheMarkerAndExitsWithOne) {
  for (int number : {SIGSEGV, SIGABRT, SIGFPE}) {
    bfs::remove(marker);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      engine::CrashGuard guard(marker);
      ::raise(number);
      ::_exit(7);  // not reached: the handler ends the process
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << number;
    EXPECT_EQ(1, WEXITSTATUS(status));
    std::ifstream in(marker);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ("crashed by signal " + std::to_string(number) + "\n", text.str());
  }
}

TEST_F(CrashGuardTest, HandlersComeBackAndOneGuardAtATime) {
  auto before = current_handler(SIGSEGV);
  {
    engine::CrashGuard guard(marker);
    EXPECT_NE(before, current_handler(SIGSEGV));
    EXPECT_THROW(engine::CrashGuard second(marker), vimo::Error);
  }
  EXPECT_EQ(before, current_handler(SIGSEGV));
  EXPECT_THROW(engine::CrashGuard(std::string(5000, 'x')), vimo::Error);
  EXPECT_FALSE(bfs::exists(marker));
}

TEST(QuitPipe, AQuittingSignalBecomesAByteOnThePipe) {
  auto before = current_handler(SIGTERM);
  {
    engine::QuitPipe pipe;
    EXPECT_TRUE(pipe.take().empty());
    ::raise(SIGTERM);
    ::raise(SIGINT);
    pollfd watched{pipe.read_fd(), POLLIN, 0};
    ASSERT_EQ(1, ::poll(&watched, 1, 5000));
    EXPECT_EQ((std::vector<int>{SIGTERM, SIGINT}), pipe.take());
    EXPECT_THROW(engine::QuitPipe second, vimo::Error);
  }
  EXPECT_EQ(before, current_handler(SIGTERM));
}

}  // namespace
