#include "contextual/install_directory.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "vimo/tests/temporary_directory.hh"

namespace {

using vorn::contextual::InstallDirectory;
using vorn::contextual::InstallSource;
using vorn::contextual::program_path;
using vorn::contextual::read_install_directory;

TEST(InstallDirectory, ReadsOneAbsoluteLineFromAFileOnlyItsOwnerMayChange) {
  TemporaryDirectory scratch;
  const std::string file = (scratch / "install-dir").string();
  const uid_t me = ::geteuid();
  const std::string long_value = "/" + std::string(599, 'd');
  const std::string longest_value = "/" + std::string(511, 'd');
  struct Case {
    const char* what;
    std::function<void()> make;  // prepares `file`
    uid_t owner;
    std::string directory;  // empty: refused
    std::string reason;     // part of the problem text
  };
  auto content = [&](const std::string& text, mode_t mode = 0644) {
    return [&file, text, mode] {
      write_file(file, text);
      ::chmod(file.c_str(), mode);
    };
  };
  const Case cases[] = {
      {"one line", content("/opt/tolvane\n"), me, "/opt/tolvane", ""},
      {"no newline", content("/opt/tolvane"), me, "/opt/tolvane", ""},
      {"bytes as they are", content("/opt/t\xc3\xb6lvane \xff\n"), me, "/opt/t\xc3\xb6lvane \xff",
       ""},
      {"the longest value", content(longest_value + "\n"), me, longest_value, ""},
      {"missing", [] {}, me, "", "cannot be read: No such file or directory"},
      {"relative", content("opt/tolvane\n"), me, "", "does not name an absolute directory"},
      {"600 bytes", content(long_value + "\n"), me, "", "holds more than 512 bytes"},
      {"two lines", content("/opt/a\n/opt/b\n"), me, "", "more than one line"},
      {"a zero byte", content(std::string("/opt/a\0b", 8)), me, "", "a zero byte"},
      {"empty", content(""), me, "", "is empty"},
      {"only a newline", content("\n"), me, "", "is empty"},
      {"another owner", content("/opt/tolvane\n"), me + 1, "", "does not belong to user"},
      {"writable by anybody", content("/opt/tolvane\n", 0646), me, "", "changed by other users"},
      {"writable by its group",
       [&] {
         content("/opt/tolvane\n", 0664)();
         // Root's group may write; any other may not.
         if (me == 0) {
           ASSERT_EQ(::chown(file.c_str(), 0, 1), 0);
         }
       },
       me, "", "changed by other users"},
      {"a directory", [&] { boost::filesystem::create_directory(file); }, me, "",
       "not a regular file"},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }, me, "", "not a regular file"},
      {"a link to a good file",
       [&] {
         write_file(scratch / "real", "/opt/tolvane\n");
         ::chmod((scratch / "real").string().c_str(), 0644);
         boost::filesystem::create_symlink(scratch / "real", file);
       },
       me, "/opt/tolvane", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boost::filesystem::remove_all(file);
    boost::filesystem::remove_all(scratch / "real");
    c.make();
    const InstallDirectory found = read_install_directory(InstallSource{file, c.owner});
    EXPECT_EQ(found.directory, c.directory);
    if (c.directory.empty()) {
      EXPECT_NE(found.problem.find(file), std::string::npos) << found.problem;
      EXPECT_NE(found.problem.find(c.reason), std::string::npos) << found.problem;
    } else {
      EXPECT_EQ(found.problem, "");
    }
  }
}

TEST(InstallDirectory, ProgramIsTolvaneInTheDirectory) {
  EXPECT_EQ(program_path("/opt/tolvane"), "/opt/tolvane/Tolvane");
  EXPECT_EQ(program_path("/opt/tolvane/"), "/opt/tolvane/Tolvane");
  EXPECT_EQ(program_path("/"), "/Tolvane");
}

}  // namespace
