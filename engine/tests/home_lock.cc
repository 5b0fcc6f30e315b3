/*
 * Checks that one engine at a time can hold a home folder. `refusal` tries a second hold and
 * returns the error text, or an empty string when the hold succeeds; the tests call it while a
 * first holder lives and after it ends. That holder is an object in the same process, then a
 * forked child.
 */
#include "engine/run/home_lock.hh"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "engine/error.hh"

namespace {

namespace bfs = boost::filesystem;

class HomeLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = bfs::temp_directory_path() / bfs::unique_path("home-lock-%%%%-%%%%");
  }
  void TearDown() override {
    boost::system::error_code ignored;
    bfs::remove_all(home, ignored);
  }
  std::string refusal() {
    try {
      engine::HomeLock second(home.string());
    } catch (const engine::ConfigurationError& e) {
      return e.what();
    }
    return "";
  }
  bfs::path home;
};

TEST_F(HomeLockTest, ASecondHoldIsRefusedNamingTheHolderUntilTheFirstEnds) {
  {
    engine::HomeLock first(home.string());
    EXPECT_EQ(refusal(), "another Tolvane engine (process " + std::to_string(::getpid()) +
                             ") is using the home folder " + home.string());
  }
  EXPECT_EQ(refusal(), "");
}

TEST_F(HomeLockTest, AHolderKilledOnTheSpotLeavesAFileThatHoldsNothing) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    engine::HomeLock held(home.string());
    (void)!::write(ready[1], "x", 1);
    // The child holds on until it is killed, so no destructor runs to release the lock.
    for (;;) ::pause();
  }
  char byte = 0;
  // Blocks until the child holds the lock, so the attempt below cannot come too early.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_NE(refusal().find("(process " + std::to_string(child) + ")"), std::string::npos);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_TRUE(bfs::exists(home / "engine.lock"));
  EXPECT_EQ(refusal(), "");
}

}  // namespace
