/*
 * Checks that AtomicFile replaces a file's content as a whole or not at all. A save goes through a
 * "new" sibling that takes the path's place once the write's run succeeds; an "old" sibling can
 * remain from an interrupted replacement, and opening with the default use repairs both. Some
 * tests stage such states by hand, others fork a process that saves without pause, and kill it or
 * read beside it.
 */
#include "vimo/fs/atomic_file.hh"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "vimo/core/assert.hh"
#include "vimo/tests/temporary_directory.hh"

namespace bfs = boost::filesystem;
using vimo::fs::AtomicFile;

namespace {

std::string read_all(AtomicFile& file) {
  std::string text;
  file.read().run([&](AtomicFile::ReadHandle& h) {
    text.assign(std::istreambuf_iterator<char>(h.stream()), {});
  });
  return text;
}

void save(AtomicFile& file, const std::string& text) {
  file.write().run([&](AtomicFile::WriteHandle& h) { h.stream() << text; });
}

/// A child process that saves `a` and `b` in turn at `path` until killed.
pid_t fork_saving(const bfs::path& path, const std::string& a, const std::string& b,
                  AtomicFile::Use use) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The loop has no exit, so the caller must kill and reap the child. Pass 0 saves b and pass 1
    // saves a.
    for (int i = 0;; ++i) {
      AtomicFile file(path, use);
      save(file, i % 2 ? a : b);
    }
  }
  return child;
}

}  // namespace

TEST(AtomicFile, RepairOfEveryOnDiskState) {
  struct Row {
    bool path, fresh, old;
    // What survives at the path afterwards; empty when nothing does.
    std::string survivor;
  };
  // The path's own content wins whenever it exists, then the set-aside "old". A "new" on its own
  // is dropped, since it may be half written.
  for (auto row : std::vector<Row>{{false, false, false, ""},
                                   {false, true, false, ""},
                                   {false, false, true, "old"},
                                   {false, true, true, "old"},
                                   {true, false, false, "path"},
                                   {true, true, false, "path"},
                                   {true, false, true, "path"},
                                   {true, true, true, "path"}}) {
    TemporaryDirectory dir;
    const auto path = dir / "state";
    const auto fresh = vimo::fs::sibling_path(path, "new");
    const auto old = vimo::fs::sibling_path(path, "old");
    if (row.path) write_file(path, "path");
    if (row.fresh) write_file(fresh, "new");
    if (row.old) write_file(old, "old");
    SCOPED_TRACE(::testing::Message() << row.path << row.fresh << row.old);
    AtomicFile file(path);
    EXPECT_EQ(file.exists(), !row.survivor.empty());
    if (file.exists())
      EXPECT_EQ(read_all(file), row.survivor);
    else
      EXPECT_THROW(file.read(), vimo::AssertError);
    EXPECT_FALSE(bfs::exists(fresh));
    EXPECT_FALSE(bfs::exists(old));
  }
}

TEST(AtomicFile, WriteGoesThroughPrivateSibling) {
  TemporaryDirectory dir;
  const auto path = dir / "state";
  AtomicFile file(path);
  EXPECT_FALSE(file.exists());
  // Until run returns, the content lives in the sibling and the path does not exist yet. Mode 0600
  // keeps the sibling to its owner.
  file.write().run([&](AtomicFile::WriteHandle& h) {
    h.stream() << "first";
    const auto fresh = vimo::fs::sibling_path(path, "new");
    EXPECT_TRUE(bfs::exists(fresh));
    EXPECT_FALSE(bfs::exists(path));
    struct stat st;
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  });
  EXPECT_TRUE(file.exists());
  EXPECT_EQ(read_all(file), "first");
  save(file, std::string(200000, 'x'));
  EXPECT_EQ(read_all(file), std::string(200000, 'x'));
  // One entry means the path alone: no sibling outlives the two saves.
  EXPECT_EQ(std::distance(bfs::directory_iterator(dir.path), {}), 1);
}

TEST(AtomicFile, FailedSaveKeepsPreviousContent) {
  TemporaryDirectory dir;
  AtomicFile file(dir / "state");
  save(file, "previous");
  // The exception leaves run with its type unchanged, and the sibling holding the half-written
  // text is gone afterwards.
  EXPECT_THROW(file.write().run([&](AtomicFile::WriteHandle& h) {
    h.stream() << "half of the new";
    throw std::runtime_error("writer failed");
  }),
               std::runtime_error);
  EXPECT_EQ(read_all(file), "previous");
  EXPECT_EQ(std::distance(bfs::directory_iterator(dir.path), {}), 1);

  // Saving from inside an unrelated handler still commits.
  try {
    throw std::runtime_error("unrelated");
  } catch (...) {
    // An exception is being handled here, but not one from this writer, so it must not be taken
    // for a failed write.
    save(file, "from a handler");
  }
  EXPECT_EQ(read_all(file), "from a handler");
}

TEST(AtomicFile, ReadingAFileRemovedMeanwhileFails) {
  TemporaryDirectory dir;
  AtomicFile file(dir / "state");
  save(file, "content");
  bfs::remove(dir / "state");
  // A file lost behind the object's back raises a filesystem_error, not the AssertError that read
  // gives when exists() is false.
  EXPECT_THROW(read_all(file), bfs::filesystem_error);
  save(file, "again");  // the failed read left no reader behind
  EXPECT_EQ(read_all(file), "again");
}

TEST(AtomicFile, ExclusionIsAContract) {
  TemporaryDirectory dir;
  AtomicFile file(dir / "state");
  save(file, "x");
  // A handle is in use inside run, so a further read or write is refused, a second reader
  // included. The refusals must leave the state intact: the read after this write still opens.
  file.write().run([&](AtomicFile::WriteHandle&) {
    EXPECT_THROW(file.write(), vimo::AssertError);
    EXPECT_THROW(file.read(), vimo::AssertError);
  });
  file.read().run([&](AtomicFile::ReadHandle&) {
    EXPECT_THROW(file.write(), vimo::AssertError);
    EXPECT_THROW(file.read(), vimo::AssertError);
  });
  EXPECT_EQ(file.stringify(), "AtomicFile(\"" + (dir / "state").string() + "\")");
}

TEST(AtomicFile, KilledWriterLeavesOldOrNewNeverAMix) {
  TemporaryDirectory dir;
  const auto path = dir / "state";
  const std::string a(300000, 'a');
  const std::string b(300000, 'b');
  {
    AtomicFile file(path);
    save(file, a);
  }
  // The fixed seed repeats the same delays, 1000 to 30999 microseconds, though where in a save the
  // kill strikes can still vary.
  std::mt19937 gen(7);
  for (int round = 0; round < 12; ++round) {
    const pid_t child = fork_saving(path, a, b, AtomicFile::Use::read_write);
    // This must stop the test before the kill: after a failed fork child is -1, and kill(-1,
    // SIGKILL) would hit all processes this user may signal.
    ASSERT_GE(child, 0);
    ::usleep(1000 + gen() % 30000);
    ::kill(child, SIGKILL);
    int status;
    ::waitpid(child, &status, 0);
    // The child has been reaped by now, so this opening repairs whatever the kill left and nobody
    // else is saving.
    AtomicFile file(path);
    ASSERT_TRUE(file.exists());
    const std::string content = read_all(file);
    EXPECT_TRUE(content == a || content == b)
        << "round " << round << ": " << content.size() << " bytes";
  }
}

TEST(AtomicFile, ReaderElsewhereAlwaysFindsAWholeVersion) {
  // A reader that knows nothing of the siblings (another program, or a
  // plain read) never meets a missing or mixed file while saves go on.
  TemporaryDirectory dir;
  const auto path = dir / "state";
  const std::string a(100000, 'a');
  const std::string b(100000, 'b');
  {
    AtomicFile file(path);
    save(file, a);
  }
  const pid_t child = fork_saving(path, a, b, AtomicFile::Use::write_only);
  ASSERT_GE(child, 0);
  int missing = 0, mixed = 0;
  for (int i = 0; i < 3000; ++i) {
    std::ifstream in(path.string(), std::ios::binary);
    // A failed open counts as missing and skips the content check, so one gap is not counted
    // twice.
    if (!in) {
      ++missing;
      continue;
    }
    // The two versions share no byte value, so a shortened or mixed read equals neither.
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    if (content != a && content != b) ++mixed;
  }
  ::kill(child, SIGKILL);
  int status;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(mixed, 0);
}

TEST(AtomicFile, SaveOverWhatAnInterruptedReplacementLeft) {
  // Earlier versions set the previous content aside before moving the new
  // one in; a save over what such a replacement left wins, and the next
  // reader clears the rest.
  TemporaryDirectory dir;
  const auto path = dir / "state";
  const auto fresh = vimo::fs::sibling_path(path, "new");
  const auto old = vimo::fs::sibling_path(path, "old");
  write_file(old, "set aside");
  write_file(fresh, "half");
  {
    AtomicFile file(path, AtomicFile::Use::write_only);
    // Opened with write_only, the object does not bring "set aside" back, so it reports no file
    // although the sibling exists.
    EXPECT_FALSE(file.exists());
    save(file, "newest");
  }
  EXPECT_FALSE(bfs::exists(fresh));
  AtomicFile file(path);
  EXPECT_EQ(read_all(file), "newest");
  EXPECT_FALSE(bfs::exists(old));
}
