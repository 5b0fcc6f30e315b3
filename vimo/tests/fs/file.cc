/*
 * Exercises File and the free functions read, append and resize on real files, in a temporary
 * directory made for each test. Expected failures are compared by errno, which error_of takes out
 * of the boost exception, so a test pins down the cause and not just that something was thrown.
 */
#include "vimo/fs/file.hh"

#include <cerrno>

#include <gtest/gtest.h>
#include <boost/filesystem.hpp>

#include "vimo/tests/temporary_directory.hh"

namespace bfs = boost::filesystem;
using vimo::Buffer;
using vimo::fs::File;

namespace {
// Gives 0 when the action does not throw. An exception of another type passes through and fails
// the test.
int error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const bfs::filesystem_error& e) {
    return e.code().value();
  }
  return 0;
}
}  // namespace

TEST(File, OpenModes) {
  TemporaryDirectory dir;
  EXPECT_EQ(error_of([&] { File(dir / "missing", File::Mode::read); }), ENOENT);
  File(dir / "w", File::Mode::write);
  File(dir / "a", File::Mode::append);
  EXPECT_TRUE(bfs::exists(dir / "w"));
  EXPECT_TRUE(bfs::exists(dir / "a"));

  write_file(dir / "ten", "0123456789");
  // Write mode neither truncates nor appends: "abc" replaces bytes 0 to 2 and the other seven
  // stay.
  File(dir / "ten", File::Mode::write).write(Buffer("abc", 3));
  EXPECT_EQ(read_file(dir / "ten"), "abc3456789");

  vimo::fs::append(dir / "ten", Buffer("XY", 2));
  vimo::fs::append(dir / "ten", Buffer("Z", 1));
  EXPECT_EQ(read_file(dir / "ten"), "abc3456789XYZ");
}

TEST(File, ReadsNearAndPastTheEnd) {
  TemporaryDirectory dir;
  write_file(dir / "f", "0123456789");
  File f(dir / "f", File::Mode::read);
  EXPECT_EQ(f.read(4), "0123");
  // Six bytes are left, so asking for 100 gives those six. At the end a read gives an empty
  // buffer, not an error.
  EXPECT_EQ(f.read(100), "456789");
  EXPECT_EQ(f.read(5).size(), 0u);
  // The first argument is an offset here: from 8 of 10 only two of the five bytes exist.
  EXPECT_EQ(f.read(8, 5), "89");
  EXPECT_EQ(f.read(1000, 5).size(), 0u);
  EXPECT_EQ(vimo::fs::read(dir / "f", 3, 2), "34");

  File moved(std::move(f));
  EXPECT_TRUE(f.path().empty());
  EXPECT_EQ(moved.read(0, 1), "0");
}

TEST(File, ReadsAFifoWhoseWriterIsSlow) {
  // A pipe hands out what its writer has written so far: the read loops.
  TemporaryDirectory dir;
  auto fifo = dir / "fifo";
  ASSERT_EQ(::system(("mkfifo " + fifo.string()).c_str()), 0);
  // Opening a FIFO for reading waits for a writer, so the writer must run in the background.
  const std::string command = "(printf abc; sleep 0.2; printf def) > " + fifo.string() + " &";
  ASSERT_EQ(::system(command.c_str()), 0);
  File f(fifo, File::Mode::read);
  EXPECT_EQ(f.read(6), "abcdef");
}

TEST(File, WriteToARemovedFileFails) {
  TemporaryDirectory dir;
  File f(dir / "gone", File::Mode::write);
  // An open descriptor alone would still take the write on POSIX, so ENOENT shows that the path
  // matters at write time too.
  bfs::remove(dir / "gone");
  EXPECT_EQ(error_of([&] { f.write(Buffer("x", 1)); }), ENOENT);
}

TEST(File, Resize) {
  TemporaryDirectory dir;
  EXPECT_EQ(error_of([&] { vimo::fs::resize(dir / "missing", 1); }), ENOENT);
  write_file(dir / "f", "abc");
  vimo::fs::resize(dir / "f", 10);
  EXPECT_EQ(read_file(dir / "f"), std::string("abc\0\0\0\0\0\0\0", 10));
  vimo::fs::resize(dir / "f", 0);
  EXPECT_EQ(bfs::file_size(dir / "f"), 0u);
}
