/*
 * Checks how the install directory is read from its one-line file and when it is refused. The
 * first test varies the file's content, type, owner and mode against read_install_directory. The
 * second builds a whole layout of settings folder, install directory and program, spoils one part
 * of it per case and asks trusted_install_directory. Both expect either a directory with an empty
 * problem text, or an empty directory with a problem that gives the reason.
 */
#include "contextual/install_directory.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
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
  // One slash and 599 letters make 600 bytes, over the limit. The next value has 1 + 511 = 512
  // bytes and is just accepted, although its file has 513, because the newline does not count.
  const std::string long_value = "/" + std::string(599, 'd');
  const std::string longest_value = "/" + std::string(511, 'd');
  struct Case {
    const char* what;
    std::function<void()> make;  // prepares `file`
    // The user the reader is told to expect, not one the file is given to. Passing me + 1 makes
    // the owner wrong without needing root for a chown.
    uid_t owner;
    std::string directory;  // empty: refused
    std::string reason;     // part of the problem text
  };
  // Returns a function that writes the file when its case runs, since each round first clears the
  // old one. Text and mode are copied into it because the arguments are gone by then. The mode is
  // set explicitly so that the umask cannot change it.
  auto content = [&](const std::string& text, mode_t mode = 0644) {
    return [&file, text, mode] {
      write_file(file, text);
      ::chmod(file.c_str(), mode);
    };
  };
  // Most cases spoil a single property, so the reason shows which check refused. The text with a
  // zero byte passes its length, 6 + 1 + 1 = 8, because a C string would end at the zero.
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
         // The target would be accepted if it were named directly, so the refusal has to come from
         // the link.
         write_file(scratch / "real", "/opt/tolvane\n");
         ::chmod((scratch / "real").string().c_str(), 0644);
         boost::filesystem::create_symlink(scratch / "real", file);
       },
       me, "", "is a symbolic link"},
      {"in a folder reached through a link",
       [&] {
         boost::filesystem::create_directory(scratch / "real");
         boost::filesystem::create_symlink(scratch / "real", scratch / "linked");
         write_file(scratch / "real" / "install-dir", "/opt/tolvane\n");
         ::chmod((scratch / "real" / "install-dir").string().c_str(), 0644);
         content("/opt/tolvane\n")();
       },
       me, "", "through the symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case may have left a directory, a pipe or a link under this name, and writing a
    // file over those would fail or end up elsewhere.
    boost::filesystem::remove_all(file);
    boost::filesystem::remove_all(scratch / "real");
    boost::filesystem::remove(scratch / "linked");
    c.make();
    // The case is recognised by its text, so the two strings have to change together. Otherwise
    // the good plain file would be read and accepted.
    const std::string read_from = std::string(c.what) == "in a folder reached through a link"
                                      ? (scratch / "linked" / "install-dir").string()
                                      : file;
    const InstallDirectory found = read_install_directory(InstallSource{read_from, c.owner});
    EXPECT_EQ(found.directory, c.directory);
    if (c.directory.empty()) {
      // A refusal has to name the path exactly as it was asked for, which for the linked folder is
      // the path through the link.
      EXPECT_NE(found.problem.find(read_from), std::string::npos) << found.problem;
      EXPECT_NE(found.problem.find(c.reason), std::string::npos) << found.problem;
    } else {
      EXPECT_EQ(found.problem, "");
    }
  }
}

// The folders on the way to the file, the directory it names and the
// program in it: only root and the owner may change any of them.
TEST(InstallDirectory, TrustsOnlyWhatRootOrTheOwnerControls) {
  TemporaryDirectory scratch;
  const uid_t me = ::geteuid();
  // Somebody else: the unprivileged "nobody" where the tests run as root.
  const uid_t other = me == 0 ? 65534 : 0;
  const boost::filesystem::path settings = scratch / "etc";
  const boost::filesystem::path directory = scratch / "opt";
  const std::string file = (settings / "install-dir").string();
  const std::string program = program_path(directory.string());
  struct Case {
    const char* what;
    std::function<void()> make;  // changes the good layout
    bool needs_root;
    std::string reason;  // empty: accepted
  };
  // Modes can be spoiled by any user, but owners only by root, hence the flag. The directory with
  // mode 01777 shows that the sticky bit does not excuse write access for everybody.
  const Case cases[] = {
      {"the good layout", [] {}, false, ""},
      {"a folder on the way anybody may change", [&] { ::chmod(settings.string().c_str(), 0777); },
       false, "may be changed by other users"},
      {"a folder on the way another user owns",
       [&] { ASSERT_EQ(::chown(settings.string().c_str(), other, 0), 0); }, true,
       "belongs neither to root nor to user"},
      {"a directory another user owns",
       [&] { ASSERT_EQ(::chown(directory.string().c_str(), other, 0), 0); }, true,
       "belongs neither to root nor to user"},
      {"a directory anybody may change", [&] { ::chmod(directory.string().c_str(), 01777); }, false,
       "may be changed by other users"},
      {"a program another user owns", [&] { ASSERT_EQ(::chown(program.c_str(), other, 0), 0); },
       true, "belongs neither to root nor to user"},
      {"a program anybody may change", [&] { ::chmod(program.c_str(), 0757); }, false,
       "may be changed by other users"},
      {"a program that is a link",
       [&] {
         // The moved program keeps its owner and mode, so being reached through a link is all that
         // is wrong with it.
         boost::filesystem::rename(program, scratch / "elsewhere");
         boost::filesystem::create_symlink(scratch / "elsewhere", program);
       },
       false, "is a symbolic link"},
      {"a directory that is a link",
       [&] {
         // The install file still names the old path, which is now a link to a directory that
         // would itself be accepted.
         boost::filesystem::rename(directory, scratch / "real-opt");
         boost::filesystem::create_symlink(scratch / "real-opt", directory);
       },
       false, "is a symbolic link"},
      // Its start tells of it.
      {"no program yet", [&] { boost::filesystem::remove(program); }, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing everything also drops the owners and modes that the last case changed. The layout
    // is then rebuilt in full, so the cases do not depend on their order.
    for (const char* name : {"etc", "opt", "real-opt", "elsewhere"})
      boost::filesystem::remove_all(scratch / name);
    boost::filesystem::create_directories(settings);
    boost::filesystem::create_directories(directory);
    write_file(file, directory.string() + "\n");
    ::chmod(file.c_str(), 0644);
    write_file(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    if (c.needs_root && me != 0) {
      std::printf("skipped \"%s\": giving a file to another user needs root\n", c.what);
      continue;
    }
    c.make();
    // Here `me` is the one user besides root who may own or change the parts. When the tests run
    // as root the two are the same.
    const InstallDirectory found = vorn::contextual::trusted_install_directory({file, me});
    if (c.reason.empty()) {
      EXPECT_EQ(found.directory, directory.string());
      EXPECT_EQ(found.problem, "");
    } else {
      EXPECT_EQ(found.directory, "");
      EXPECT_NE(found.problem.find(c.reason), std::string::npos) << found.problem;
    }
  }
}

// A slash is added only where the directory does not end in one, so "/opt/tolvane/" gets no double
// slash and "/" gives "/Tolvane".
TEST(InstallDirectory, ProgramIsTolvaneInTheDirectory) {
  EXPECT_EQ(program_path("/opt/tolvane"), "/opt/tolvane/Tolvane");
  EXPECT_EQ(program_path("/opt/tolvane/"), "/opt/tolvane/Tolvane");
  EXPECT_EQ(program_path("/"), "/Tolvane");
}

}  // namespace
