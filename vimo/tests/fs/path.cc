/*
 * Checks the path helpers: the size of a tree, making a tree writable, joining pieces, finding the
 * home directory, and the traced wrappers. Trees are built in a temporary directory, so
 * permissions, symbolic links and sparse files are those of the real file system. The home
 * directory test changes HOME for the whole process and sets it again at its end.
 */
#include "vimo/fs/path.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/fs/file.hh"
#include "vimo/fs/traced.hh"
#include "vimo/tests/temporary_directory.hh"

namespace bfs = boost::filesystem;

TEST(TotalSize, FilesDirectoriesAndErrors) {
  TemporaryDirectory dir;
  bfs::create_directories(dir / "empty");
  EXPECT_EQ(vimo::fs::total_size(dir / "empty"), 0u);
  EXPECT_THROW(vimo::fs::total_size(dir / "missing"), bfs::filesystem_error);
  write_file(dir / "tree/a", "123");
  write_file(dir / "tree/sub/b", "4567");
  // Files are summed at every depth, 3 + 4 = 7, and the directories add nothing of their own.
  EXPECT_EQ(vimo::fs::total_size((dir / "tree").string()), 7u);
  // Sparse files: sizes past 4 GiB add up on 64 bits.
  vimo::fs::resize((write_file(dir / "big/x", ""), dir / "big/x"), 3ull << 30);
  // The comma operator creates the empty file first and then yields its path to resize.
  vimo::fs::resize((write_file(dir / "big/y", ""), dir / "big/y"), 2ull << 30);
  // A 32-bit sum of 3 GiB and 2 GiB would wrap round to 1 GiB.
  EXPECT_EQ(vimo::fs::total_size(dir / "big"), 5ull << 30);
}

TEST(TotalSize, UnlistableDirectoryThrows) {
  if (::geteuid() == 0) GTEST_SKIP() << "root lists every directory";
  TemporaryDirectory dir;
  write_file(dir / "t/locked/f", "x");
  // A directory that cannot be listed must be an error. Counting it as empty would give a total
  // that is too small.
  bfs::permissions(dir / "t/locked", bfs::no_perms);
  EXPECT_THROW(vimo::fs::total_size(dir / "t"), bfs::filesystem_error);
}

TEST(TotalSize, EndsOnALinkCycle) {
  TemporaryDirectory dir;
  write_file(dir / "t/a/f", "12345");
  // The target is relative to t/a, so both links lead back to t. A total of 5 means that f was
  // counted once and the links added nothing.
  bfs::create_directory_symlink("..", dir / "t/a/up");
  bfs::create_directory_symlink(dir.path / "t", dir / "t/a/root");
  EXPECT_EQ(vimo::fs::total_size(dir / "t"), 5u);
}

TEST(MakeWritable, ClearsReadOnlyBelowRootAndNeverFollowsLinks) {
  TemporaryDirectory dir;
  // A missing root is not an error.
  vimo::fs::make_writable(dir / "missing");
  write_file(dir / "root/f", "x");
  write_file(dir / "root/sub/g", "y");
  write_file(dir / "outside", "z");
  // A chmod through this link would reach the read-only file outside the root.
  bfs::create_symlink(dir / "outside", dir / "root/link");
  for (auto p : {dir / "root/f", dir / "root/sub/g", dir / "outside"})
    bfs::permissions(p, bfs::owner_read);
  bfs::permissions(dir / "root", bfs::owner_read | bfs::owner_exe | bfs::owner_write);
  vimo::fs::make_writable(dir / "root");
  for (auto p : {dir / "root/f", dir / "root/sub/g"})
    EXPECT_TRUE(bfs::status(p).permissions() & bfs::owner_write) << p;
  EXPECT_FALSE(bfs::status(dir / "outside").permissions() & bfs::owner_write);
  EXPECT_EQ(bfs::status(dir / "root").permissions(),
            bfs::owner_read | bfs::owner_exe | bfs::owner_write);
}

TEST(Join, Pieces) {
  // An empty piece adds no separator, and a separator already at the end of a piece is not
  // doubled.
  EXPECT_EQ(vimo::fs::join({"a", "", "b"}), "a/b");
  EXPECT_EQ(vimo::fs::join("a/", "b"), "a/b");
  EXPECT_EQ(vimo::fs::join({""}), "");
  EXPECT_EQ(vimo::fs::join("/x", "y/z"), "/x/y/z");
  EXPECT_THROW(vimo::fs::join(std::vector<std::string>{}), vimo::AssertError);
}

TEST(HomeDirectory, EnvironmentThenPasswordEntry) {
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string saved = ::getenv("HOME") ? ::getenv("HOME") : "";
  ::setenv("HOME", "/some/where", 1);
  EXPECT_EQ(vimo::os::home_directory(), "/some/where");
  ::unsetenv("HOME");
  // The value depends on the machine, so only its form is checked.
  const auto fallback = vimo::os::home_directory();
  EXPECT_FALSE(fallback.empty());
  EXPECT_TRUE(fallback.is_absolute());
  ::setenv("HOME", saved.c_str(), 1);
}

TEST(Traced, Operations) {
  TemporaryDirectory dir;
  const auto d = (dir / "a/b").string();
  vimo::fs::traced::create_directories(d);
  vimo::fs::traced::create_directory(d);
  EXPECT_TRUE(vimo::fs::traced::is_directory(d));
  EXPECT_TRUE(vimo::fs::traced::exists(d));
  EXPECT_TRUE(vimo::fs::traced::is_absolute(d));
  EXPECT_FALSE(vimo::fs::traced::is_absolute("rel/x"));
  write_file(dir / "file", "x");
  vimo::fs::traced::create_symlink((dir / "file").string(), (dir / "link").string());
  EXPECT_TRUE(vimo::fs::traced::symlink_status_known((dir / "link").string()));
  // With true the links are resolved as well: a/b/../../link becomes link, then file. The expected
  // side is canonical because the temporary directory may itself lie behind a link.
  EXPECT_EQ(vimo::fs::traced::absolute((dir / "a/b/../../link").string(), true),
            bfs::canonical(dir / "file").string());
  EXPECT_THROW(vimo::fs::traced::remove_directory((dir / "file").string()), vimo::Exception);
  EXPECT_TRUE(bfs::exists(dir / "file"));
  // Directory a still holds b, so the removal is recursive, yet the call above refuses a plain
  // file and leaves it in place.
  vimo::fs::traced::remove_directory((dir / "a").string());
  EXPECT_FALSE(vimo::fs::traced::exists((dir / "a").string()));
  EXPECT_FALSE(vimo::fs::traced::current_path().empty());
}
