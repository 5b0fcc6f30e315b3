#include "mini_vimo_32/system/process.hh"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <gtest/gtest.h>

#include "mini_vimo_32/tests/record.hh"
#include "vimo/tests/temporary_directory.hh"

namespace {

using vimo::system::Process;
using vimo::system::StartError;

/// Points the stand-in client at a record file of this test's own.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv(stand_in::record_variable, record().c_str(), 1); }
  void TearDown() override {
    ::unsetenv(stand_in::record_variable);
    ::unsetenv(stand_in::status_variable);
    ::unsetenv(stand_in::gate_variable);
  }

  std::string record() const { return (scratch / "record").string(); }

  TemporaryDirectory scratch;
};

TEST_F(ProcessTest, EveryArgumentArrivesByteForByte) {
  const std::vector<std::string> arguments = {
      "--add",
      "/home/ada/two words",
      "/home/ada/\"quoted\" and 'single'",
      "/home/ada/line\nbreak\rand\ttab",
      "-starts-with-a-dash",
      "--link",
      "/home/ada/\xff\xfe not utf-8 \xc3(",
      "/" + std::string(3999, 'x'),
      "",
      "/ends/with/a/backslash\\",
      "$HOME `id` ; | > *",
  };
  Process::Arguments list = {STAND_IN_CLIENT};
  list.insert(list.end(), arguments.begin(), arguments.end());
  Process process(std::move(list));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(process.wait(), 0);

  const auto seen = stand_in::await(record());
  ASSERT_EQ(seen.arguments.size(), arguments.size() + 1);
  EXPECT_EQ(seen.arguments[0], STAND_IN_CLIENT);
  for (std::size_t i = 0; i < arguments.size(); ++i)
    EXPECT_EQ(seen.arguments[i + 1], arguments[i]) << "argument " << i + 1;
}

TEST_F(ProcessTest, InheritsNoDescriptorSignalMaskHandlerOrSession) {
  // An inheritable descriptor, a blocked and an ignored signal, as a host
  // process might have them.
  const int loose = ::open("/dev/zero", O_RDONLY);
  ASSERT_GE(loose, 3);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  sigset_t blocked, before;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);

  Process process({STAND_IN_CLIENT});
  const int status = process.wait();

  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGPIPE, &previous, nullptr);
  ::close(loose);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);

  EXPECT_EQ(status, 0);
  const auto seen = stand_in::await(record());
  const std::map<int, std::string> only_null = {
      {0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}};
  EXPECT_EQ(seen.descriptors, only_null);
  EXPECT_EQ(seen.blocked_signals, "0000000000000000");
  // Signals 32 and 33 belong to the C library, which keeps them ignored
  // across a start; no other may stay ignored.
  const auto ignored = std::stoull(seen.ignored_signals, nullptr, 16);
  EXPECT_EQ(ignored & ~(3ull << 31), 0u) << seen.ignored_signals;
  EXPECT_TRUE(seen.session_leader);
}

TEST_F(ProcessTest, StartFailuresNameTheProgramAndTheErrorNumber) {
  const std::string plain = (scratch / "not-executable").string();
  write_file(plain, "#!/bin/sh\n");
  ::chmod(plain.c_str(), 0644);
  const std::string missing = (scratch / "Tolvane").string();
  struct Case {
    const char* what;
    Process::Arguments arguments;
    int code;
  };
  const Case cases[] = {
      {"missing program", {missing, "--add", "/a"}, ENOENT},
      {"relative program", {"Tolvane", "--add"}, EINVAL},
      {"no program at all", {}, EINVAL},
      {"not executable", {plain}, EACCES},
      {"a directory", {scratch.path.string()}, EACCES},
      {"zero byte in an argument", {STAND_IN_CLIENT, std::string("/a\0b", 4)}, EINVAL},
      {"argument longer than the system takes", {STAND_IN_CLIENT, std::string(200000, 'a')}, E2BIG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string program = c.arguments.empty() ? "" : c.arguments.front();
    Process::Arguments arguments = c.arguments;
    try {
      Process process(std::move(arguments));
      ADD_FAILURE() << "started";
      process.wait();
    } catch (const StartError& error) {
      EXPECT_EQ(error.code(), c.code);
      EXPECT_EQ(std::string(error.what()),
                "unable to start " + program + ": " + std::to_string(c.code));
    }
    EXPECT_TRUE(arguments.empty());
  }
}

TEST_F(ProcessTest, WaitReturnsTheExitStatusAndKeepsIt) {
  ::setenv(stand_in::status_variable, "3", 1);
  Process process({STAND_IN_CLIENT});
  EXPECT_EQ(process.wait(), 3);
  EXPECT_EQ(process.wait(), 3);
}

TEST_F(ProcessTest, DestroyingTheObjectLeavesTheProgramRunning) {
  const std::string gate = (scratch / "go").string();
  ::setenv(stand_in::gate_variable, gate.c_str(), 1);
  pid_t pid;
  {
    Process process({STAND_IN_CLIENT});
    pid = process.id();
  }
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the program ended with its object";
  write_file(gate, "");
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(stand_in::await(record()).arguments.size(), 1u);
}

}  // namespace
