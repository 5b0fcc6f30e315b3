// The Tolvane program itself, started as a process: its exit statuses, the
// hand-over of a later start, a stale socket after kill -9, a quitting
// signal and the crash marker of a killed run.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vimo/lifetime/finally.hh"
#include "vorn-gui-qt/app/start/single_instance.hh"
#include "vorn-gui-qt/app/texts.hh"

extern char** environ;

namespace {

using vorn::HandOver;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A Tolvane process with folders of its own: configuration, data (the
// engine's home), runtime, and files for its output and its log.
class Program {
 public:
  explicit Program(const QString& root) : root_(root.toStdString()) {
    for (const char* name : {"config", "data", "runtime"}) {
      QDir().mkpath(QString::fromStdString(root_ + "/" + name));
      ::chmod((root_ + "/" + name).c_str(), 0700);
    }
  }

  /// Whether the log goes to a file named here (log()) or to the
  /// program's own numbered files.
  bool named_log = true;

  std::string home() const { return root_ + "/data/tolvane"; }
  std::string runtime() const { return root_ + "/runtime"; }
  std::string log() const { return root_ + "/log-" + std::to_string(starts_) + ".txt"; }
  std::string out() const { return read_file(root_ + "/out.txt"); }
  std::string err() const { return read_file(root_ + "/err.txt"); }

  /// Starts the program with `arguments` (bytes as they are).
  pid_t start(const std::vector<std::string>& arguments) {
    ++starts_;
    std::vector<std::string> words = {TOLVANE_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> settings = {"QT_QPA_PLATFORM=offscreen",
                                         "XDG_CONFIG_HOME=" + root_ + "/config",
                                         "XDG_DATA_HOME=" + root_ + "/data",
                                         "XDG_RUNTIME_DIR=" + runtime(),
                                         "HOME=" + root_,
                                         "VIMO_LOG_LEVEL=log,vorn*:debug",
                                         "TOLVANE_NOTIFICATIONS=0",
                                         "TOLVANE_API_PORT=9"};
    if (named_log) settings.push_back("VIMO_LOG_FILE=" + log());
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      bool replaced = false;
      for (const std::string& setting : settings)
        replaced = replaced || setting.compare(0, name.size() + 1, name + "=") == 0;
      if (!replaced && name.rfind("TOLVANE_", 0) != 0 && name.rfind("VIMO_", 0) != 0)
        settings.push_back(text);
    }
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (root_ + "/out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (root_ + "/err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(failed, 0);
    return pid;
  }

  /// Runs the program to its end: its exit status, or -1 after `ms`.
  int run(const std::vector<std::string>& arguments, int ms = 30000) {
    return wait(start(arguments), ms);
  }

  /// Waits for `pid`: its exit status, 128 + the signal that ended it, or
  /// -1 when it did not end in `ms` (it is then killed).
  static int wait(pid_t pid, int ms) {
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (clock.elapsed() > ms) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  /// Whether an instance answers at the socket within `ms`.
  bool answers(int ms) const {
    const QString path = vorn::instance_socket_path(QString::fromStdString(runtime()), ::getuid());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
      if (vorn::hand_over(path, {{HandOver::Kind::show, {}}}) == vorn::HandOverResult::taken)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  std::string root_;
  int starts_ = 0;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }
  QTemporaryDir folder;
};

TEST_F(ProgramTest, HelpExitsWithZeroAndItsText) {
  Program program(folder.path());
  EXPECT_EQ(program.run({"--help"}), 0);
  EXPECT_EQ(program.out().rfind("Usage: ", 0), 0u) << program.out();
  EXPECT_NE(program.out().find("--link"), std::string::npos);
}

TEST_F(ProgramTest, TwoBareValuesExitWithOneAndTheParseError) {
  Program program(folder.path());
  EXPECT_EQ(program.run({"tolvane://redeem/a", "tolvane://redeem/b"}), 1);
  EXPECT_NE(program.err().find("--help"), std::string::npos) << program.err();
  EXPECT_TRUE(program.out().empty());
}

TEST_F(ProgramTest, ALaterStartHandsItsPathsOverByteExactAndExitsWithOne) {
  Program program(folder.path());
  program.named_log = false;
  // This test process is the running instance.
  vorn::SingleInstance running(QString::fromStdString(program.runtime()), ::getuid());
  ASSERT_EQ(running.claim({}), vorn::SingleInstance::Claim::primary);
  std::vector<HandOver> received;
  QObject::connect(running.server(), &vorn::InstanceServer::received,
                   [&](const HandOver& message) { received.push_back(message); });
  const std::vector<std::string> paths = {"/tmp/a<b", "/tmp/sp ace", "/tmp/new\nline",
                                          "/tmp/\xff\xfe", "-"};
  std::vector<std::string> arguments = {"--add"};
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  arguments.push_back("--open=tolvane://redeem/CODE-9");
  // After "--", names that Qt would take for its own options are paths too.
  const std::vector<std::string> dashed = {"-name", "-reverse", "-style", "x", "-session", "y"};
  arguments.push_back("--");
  arguments.insert(arguments.end(), dashed.begin(), dashed.end());
  EXPECT_EQ(program.run(arguments), 1);
  EXPECT_NE(program.err().find(vorn::texts::handed_over), std::string::npos) << program.err();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].kind, HandOver::Kind::add);
  std::vector<std::string> got;
  for (const QByteArray& item : received[0].items) got.push_back(item.toStdString());
  // The relative "-" is made whole from the later start's working folder
  // (this process's: the start inherits it); every byte of the rest stays.
  std::vector<std::string> whole = paths;
  whole.back() = QDir::current().absoluteFilePath(QStringLiteral("-")).toStdString();
  for (const std::string& name : dashed)
    whole.push_back(QDir::current().absoluteFilePath(QString::fromStdString(name)).toStdString());
  EXPECT_EQ(got, whole);
  EXPECT_EQ(received[1], (HandOver{HandOver::Kind::forwarded, {QByteArray("CODE-9")}}));
  // The later start's own numbered log file went.
  EXPECT_TRUE(QDir(QString::fromStdString(program.home()))
                  .entryList({QStringLiteral("client-*")}, QDir::Files)
                  .isEmpty());
}

// Without a runtime folder it may use, a later start cannot hand its
// request over: it says why instead of the engine's "home in use".
TEST_F(ProgramTest, ALaterStartWithoutAUsableRuntimeFolderSaysWhy) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the runtime folder to another user needs root";
  Program program(folder.path());
  ASSERT_EQ(::chown(program.runtime().c_str(), 65534, 65534), 0);
  // Qt's own fallback in the temporary folder is another user's too.
  const std::string temporary = folder.path().toStdString() + "/tmp";
  const std::string fallback = temporary + "/runtime-" + ::getpwuid(::geteuid())->pw_name;
  QDir().mkpath(QString::fromStdString(fallback));
  ASSERT_EQ(::chown(fallback.c_str(), 65534, 65534), 0);
  const char* before = std::getenv("TMPDIR");
  const std::string kept = before != nullptr ? before : "";
  ::setenv("TMPDIR", temporary.c_str(), 1);
  vimo::SafeFinally restore([kept] {
    if (kept.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", kept.c_str(), 1);
  });
  QDir().mkpath(QString::fromStdString(program.home()));
  // This test process holds the home folder the way a running engine does:
  // an exclusive lock on its lock file.
  const std::string lock_path = program.home() + "/engine.lock";
  const int running = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(running, 0);
  vimo::SafeFinally unlock([running] { ::close(running); });
  ASSERT_EQ(::flock(running, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(program.run({"--add", "/tmp/a"}), 1);
  const std::string said = program.err();
  EXPECT_NE(said.find("this start cannot reach it: the runtime folder " + program.runtime()),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("is using the home folder"), std::string::npos) << said;
}

TEST_F(ProgramTest, AQuittingSignalEndsTheRunThroughItsShutdownAndKillNineLeavesNothingInTheWay) {
  Program program(folder.path());
  const pid_t first = program.start({});
  ASSERT_TRUE(program.answers(20000)) << read_file(program.log());
  const std::string running_marker = program.home() + "/" + vorn::texts::running_marker;
  EXPECT_TRUE(QFile::exists(QString::fromStdString(running_marker)));
  ::kill(first, SIGKILL);
  EXPECT_EQ(Program::wait(first, 5000), 128 + SIGKILL);
  // Its socket and lock stay behind.
  EXPECT_TRUE(QFile::exists(
      vorn::instance_socket_path(QString::fromStdString(program.runtime()), ::getuid())));

  const pid_t next = program.start({});
  ASSERT_TRUE(program.answers(20000)) << read_file(program.log());
  ::kill(next, SIGTERM);
  EXPECT_EQ(Program::wait(next, 8000), 0) << read_file(program.log());
  const std::string log = read_file(program.log());
  EXPECT_NE(log.find("quitting on SIGTERM"), std::string::npos) << log;
  EXPECT_NE(log.find("shut down in order"), std::string::npos) << log;
  EXPECT_FALSE(QFile::exists(QString::fromStdString(running_marker)));
}

TEST_F(ProgramTest, TheCrashMarkerOfAKilledRunIsFoundAtTheNextStart) {
  Program program(folder.path());
  const pid_t crashing = program.start({});
  ASSERT_TRUE(program.answers(20000)) << read_file(program.log());
  ::kill(crashing, SIGSEGV);
  EXPECT_EQ(Program::wait(crashing, 5000), 1);
  const std::string marker = program.home() + "/crashed.marker";
  ASSERT_TRUE(QFile::exists(QString::fromStdString(marker)));

  const pid_t next = program.start({});
  ASSERT_TRUE(program.answers(20000)) << read_file(program.log());
  ::kill(next, SIGINT);
  EXPECT_EQ(Program::wait(next, 8000), 0);
  const std::string log = read_file(program.log());
  EXPECT_NE(log.find("the previous run crashed"), std::string::npos) << log;
  // No report endpoint here, so the report was not accepted: the marker
  // stays for the next start, which counts its tries.
  EXPECT_TRUE(QFile::exists(QString::fromStdString(marker)));
  EXPECT_EQ(read_file(program.home() + "/" + vorn::texts::crash_report_tries), "1");
}

}  // namespace
