/*
 * Checks the exact text a TextLogger writes and how the process logger treats its settings and log
 * file. Layout cases go through expect_in_child, which sets the environment in a child process,
 * calls render there and compares the result. The log file cases use VIMO_LOG instead, so that the
 * process logger sets itself up from the variables, which must therefore be set before the first
 * statement. A child reports its verdict through the exit code.
 */
#include "vimo/core/log/text_logger.hh"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include <boost/filesystem.hpp>

#include "vimo/core/environment.hh"
#include "vimo/core/log.hh"
#include "vimo/core/log/scoped_logger.hh"
#include "vimo/core/log/settings.hh"

VIMO_LOG_COMPONENT("test.text");

namespace {

namespace settings = vimo::log::settings;
using Environment = std::map<std::string, std::string>;

// One message to render. The defaults make {{}} a list with a single plain info message at level 1
// from comp.
struct Message {
  vimo::log::Level level = 1;
  vimo::log::Type type = vimo::log::info;
  std::string component = "comp";
  std::string text = "hello";
  int depth = 0;  // scopes opened before the message
};

std::string render(const std::vector<Message>& messages, vimo::log::TextLoggerOptions options = {},
                   std::vector<std::string> other_components = {}) {
  std::ostringstream out;
  vimo::log::TextLogger logger(out, "", options);
  // Asking for a level makes the logger learn the component's name, which widens the column before
  // the first message is printed.
  for (const auto& c : other_components) logger.component_level(c);
  for (const auto& m : messages) {
    logger.component_level(m.component);
    // indent and unindent are paired around the message, so its depth does not carry over to the
    // next one.
    for (int i = 0; i < m.depth; ++i) logger.indent();
    logger.message(m.level, m.type, m.component, m.text, "file.cc", 7, "run");
    for (int i = 0; i < m.depth; ++i) logger.unindent();
  }
  return out.str();
}

// The layout switches are settled once per process, so every case runs in a
// child process of its own with its own environment.
void expect_in_child(const Environment& environment, const std::function<std::string()>& produce,
                     const std::string& expected) {
  // The threadsafe style starts the test program afresh for the death test instead of going on in
  // a forked copy, so layout switches already settled in the parent do not carry over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        const std::string actual = produce();
        if (actual != expected) std::cerr << "got:\n" << actual << "|end";
        std::_Exit(actual == expected ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

const Environment plain = {{settings::colour, "0"}};

TEST(TextLoggerDeathTest, HighlightsByTypeAndLevel) {
  // Level 1 is bold, while level 2 in the next case is plain. The reset code follows the final
  // line break.
  expect_in_child(
      {}, [] { return render({{}}); }, "\033[1m[comp] hello\n\033[0m");
  expect_in_child(
      {}, [] { return render({{2}}); }, "[comp] hello\n");
  // Seven spaces, the width of "[comp] ", put b below a, and one colour span covers both lines.
  Message warning{1, vimo::log::warning, "comp", "a\nb"};
  expect_in_child(
      {}, [=] { return render({warning}); }, "\033[1;33m[comp] a\n       b\n\033[0m");
  Message error{1, vimo::log::error};
  expect_in_child(
      {{settings::colour, "1"}}, [=] { return render({error}); },
      "\033[1;31m[comp] hello\n\033[0m");
  expect_in_child(
      plain, [] { return render({{}}); }, "[comp] hello\n");
}

TEST(TextLoggerDeathTest, ContinuationLinesAlignUnderTheText) {
  // The scope adds two columns to the seven of "[comp] ", hence nine spaces. Leading blanks of the
  // text are dropped, \r and \n each end a line (so \r\n leaves an empty one), the tab stays, and
  // the final line break adds no further line.
  Message m{1, vimo::log::info, "comp", "  first\nsecond\r\n\tthird\n", 1};
  expect_in_child(
      plain, [=] { return render({m}); },
      "[comp]   first\n"
      "         second\n"
      "         \n"
      "         \tthird\n");
  Message deep{1, vimo::log::info, "comp", "x", 3};
  expect_in_child(
      plain, [=] { return render({deep}); }, "[comp]       x\n");
  Message empty{1, vimo::log::info, "comp", ""};
  expect_in_child(
      plain, [=] { return render({empty}); }, "[comp] \n");
}

TEST(TextLoggerDeathTest, ComponentColumnIsCentred) {
  // The name has four characters in a column of nine; of the five spare blanks, two go left and
  // three go right.
  Message m{1, vimo::log::info, "name"};
  expect_in_child(
      plain, [=] { return render({m}, {}, {"ninechars"}); }, "[  name   ] hello\n");
}

TEST(TextLoggerDeathTest, EachDisplaySwitch) {
  Message m{1, vimo::log::warning, "comp", "x\ny", 1};
  // In a threadsafe death test the body runs again in the child, so there this holds the id of the
  // process that renders.
  const std::string pid = std::to_string(vimo::process_id());
  vimo::log::TextLoggerOptions type_shown, pid_shown;
  type_shown.show_type = true;
  pid_shown.show_process_tag = true;
  // Continuation lines are indented by the width of the whole prefix, and a location counts too: 7
  // for "[comp] ", 2 for the scope and 20 for "  (file.cc:7 in run)" make 29. A type adds 10 for
  // "[WARNING] ", a process id its digits plus 3. The show_type variable overrides the option in
  // both directions, and no_tags hides a process tag that the option asked for.
  struct Case {
    Environment environment;
    vimo::log::TextLoggerOptions options;
    std::string expected;
  } cases[] = {
      {{{settings::no_indentation, ""}}, {}, "[comp] x\n       y\n"},
      {{{settings::no_component, ""}}, {}, "  x\n  y\n"},
      {{{settings::locations, ""}},
       {},
       "[comp]   x  (file.cc:7 in run)\n" + std::string(29, ' ') + "y\n"},
      {{}, type_shown, "[comp] [WARNING]   x\n                   y\n"},
      {{{settings::show_type, "1"}}, {}, "[comp] [WARNING]   x\n                   y\n"},
      {{{settings::show_type, "0"}}, type_shown, "[comp]   x\n         y\n"},
      {{}, pid_shown, "[comp] [" + pid + "]   x\n" + std::string(12 + pid.size(), ' ') + "y\n"},
      {{{settings::no_tags, ""}}, pid_shown, "[comp]   x\n         y\n"},
  };
  for (auto& c : cases) {
    // Colour is off in all these cases; otherwise the warning would come wrapped in escape codes.
    c.environment[settings::colour] = "0";
    expect_in_child(
        c.environment, [&] { return render({m}, c.options); }, c.expected);
  }
}

TEST(TextLoggerDeathTest, TimeStampComesFirst) {
  vimo::log::TextLoggerOptions with_time;
  with_time.show_time = true;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The stamp takes 20 characters and "  [comp] hello\n" takes 15, which gives 35. The time itself
  // varies, so just the dashes and the rest of the line are checked.
  EXPECT_EXIT(
      {
        ::setenv(settings::colour, "0", 1);
        const std::string line = render({{}}, with_time);
        // e.g. "2026-Dec-21 21:00:00  [comp] hello"
        const bool ok = line.size() == 35 && line[4] == '-' && line[8] == '-' &&
                        line.substr(20) == "  [comp] hello\n";
        if (!ok) std::cerr << line;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(TextLoggerDeathTest, BadSettingsFallBackToDefaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = ::testing::TempDir() + "vimo-log-" + std::to_string(::getpid());
  // A malformed filter, switch and colour value: reported, never thrown.
  EXPECT_EXIT(
      {
        ::setenv(settings::file, path.c_str(), 1);
        ::setenv(settings::filter, "loud", 1);
        ::setenv(settings::show_process_tag, "yes", 1);
        ::setenv(settings::colour, "purple", 1);
        VIMO_LOG(1, "still logging");
        VIMO_LOG(1, "twice");
        std::ifstream file(path);
        std::stringstream content;
        content << file.rdbuf();
        struct stat info {};
        ::stat(path.c_str(), &info);
        // Colouring stays on, but a log file never carries colour codes.
        const bool ok = content.str() ==
                            "[test.text] still logging\n"
                            "[test.text] twice\n" &&
                        (info.st_mode & 0777) == 0600;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "ignoring bad logging settings.*\n.*colouring stays on");
  std::remove(path.c_str());
}

// A logger rebuilt after a replacement ended goes on writing to the file the
// first one opened: one descriptor, nothing truncated, no hole.
TEST(TextLoggerDeathTest, LogFileIsOpenedOnceAcrossRebuilds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = ::testing::TempDir() + "vimo-rebuilt-" + std::to_string(::getpid());
  EXPECT_EXIT(
      {
        ::setenv(settings::file, path.c_str(), 1);
        ::setenv(settings::colour, "0", 1);
        for (const char* text : {"first", "second", "third"}) {
          VIMO_LOG(1, "%s", text);
          // Declared before the logger that writes to it, so that it is destroyed after that
          // logger.
          std::ostringstream elsewhere;
          vimo::log::ScopedLogger replaced(std::make_unique<vimo::log::TextLogger>(
              elsewhere, "", vimo::log::TextLoggerOptions::ignoring_environment()));
        }
        VIMO_LOG(1, "last");
        int descriptors = 0;
        for (const auto& fd : boost::filesystem::directory_iterator("/proc/self/fd")) {
          // An entry that cannot be resolved gives an empty path and does not count. The counting
          // comes before the ifstream below, which opens the same file once more.
          boost::system::error_code ignored;
          if (boost::filesystem::read_symlink(fd.path(), ignored) == path) ++descriptors;
        }
        std::ifstream file(path);
        std::stringstream content;
        content << file.rdbuf();
        const std::string expected =
            "[test.text] first\n[test.text] second\n[test.text] third\n[test.text] last\n";
        if (content.str() != expected || descriptors != 1)
          std::cerr << descriptors << " descriptors, content " << content.str().size()
                    << " bytes: " << content.str();
        std::_Exit(content.str() == expected && descriptors == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  std::remove(path.c_str());
}

// A file that cannot be opened reads as an empty string, so the caller sees a mismatch rather than
// an exception.
std::string file_content(const std::string& path) {
  std::ifstream file(path);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// A later start that names the running process's log file writes after its
// lines: nothing wiped, no hole where the running one writes on. A file that
// nobody writes to is emptied as before.
TEST(TextLoggerDeathTest, ALaterStartWritesOnAfterTheRunningProcessesLog) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = ::testing::TempDir() + "vimo-shared-" + std::to_string(::getpid());
  // The temporary stream closes at the end of this statement, so nobody writes to the file when
  // the first logger starts; the line is therefore absent from the expected content.
  std::ofstream(path) << "an earlier run's line\n";
  EXPECT_EXIT(
      {
        ::setenv(settings::file, path.c_str(), 1);
        ::setenv(settings::colour, "0", 1);
        int started[2];
        int go_on[2];
        if (::pipe(started) != 0 || ::pipe(go_on) != 0) std::_Exit(2);
        const pid_t running = ::fork();
        char byte = 0;
        if (running == 0) {
          // The fork comes before either process has logged, so each opens the file by itself. The
          // pipes fix the order: the child logs and signals, the parent logs and answers, then the
          // child logs again through the file it already had open.
          VIMO_LOG(1, "running");
          if (::write(started[1], &byte, 1) != 1 || ::read(go_on[0], &byte, 1) != 1) std::_Exit(2);
          VIMO_LOG(1, "running on");
          std::_Exit(0);
        }
        if (running < 0 || ::read(started[0], &byte, 1) != 1) std::_Exit(2);
        VIMO_LOG(1, "a later start");
        int status = 0;
        if (::write(go_on[1], &byte, 1) != 1 || ::waitpid(running, &status, 0) != running)
          std::_Exit(2);
        const std::string expected =
            "[test.text] running\n[test.text] a later start\n[test.text] running on\n";
        const std::string content = file_content(path);
        if (content != expected) std::cerr << "content: " << content;
        std::_Exit(content == expected ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  std::remove(path.c_str());
}

TEST(TextLoggerDeathTest, UnopenableLogFileFallsBackToStandardError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The directory does not exist, so opening fails. The pattern wants the complaint first and the
  // message itself after it.
  EXPECT_EXIT(
      {
        ::setenv(settings::file, "/nonexistent/dir/log", 1);
        ::setenv(settings::colour, "0", 1);
        VIMO_LOG(1, "on stderr");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "cannot open log file.*\n.*\\[test.text\\] on stderr");
}

}  // namespace
