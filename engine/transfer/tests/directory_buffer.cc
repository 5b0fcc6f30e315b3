#include "engine/transfer/directory_buffer.hh"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <boost/filesystem/operations.hpp>

#include "sched/tests/helpers.hh"

namespace {

namespace fs = boost::filesystem;
using engine::transfer::DataUnavailable;
using engine::transfer::DirectoryBuffer;
using sched::testing::run_coroutine;

class DirectoryBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = fs::temp_directory_path() / fs::unique_path("dirbuf-%%%%-%%%%");
    fs::create_directories(top_);
    root_ = top_ / "root";
  }
  void TearDown() override { fs::remove_all(top_); }
  fs::path top_, root_;
};

crypto::Bytes key() { return crypto::Bytes(vimo::Buffer("sealed key", 10)); }

TEST_F(DirectoryBufferTest, RoundTripsTheDescriptionAndChunks) {
  run_coroutine([&] {
    const engine::transfer::FileList files = {{"a.txt", 5}, {"dir/empty", 0}, {"dir/c", 70000}};
    {
      DirectoryBuffer out("tx-1", root_, 3, 70005, files, key());
      out.put(0, 0, 5, vimo::ReadOnlyWeakBuffer("hello"));
      out.put(2, 65536, 4, vimo::ReadOnlyWeakBuffer("old!"));
      out.put(2, 65536, 4, vimo::ReadOnlyWeakBuffer("new!"));
      out.put(1, 0, 0, vimo::ReadOnlyWeakBuffer(""));
    }
    struct stat info;
    ASSERT_EQ(::stat(root_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(root_ / "tx-1" / "2" / "00000000000000065536"));

    DirectoryBuffer in("tx-1", root_);
    EXPECT_EQ(in.count(), 3u);
    EXPECT_EQ(in.full_size(), 70005u);
    EXPECT_EQ(in.files(), files);
    EXPECT_EQ(in.key(), key());
    EXPECT_EQ(in.file_name(2), "dir/c");
    EXPECT_EQ(in.get(0, 0).string(), "hello");
    EXPECT_EQ(in.read(2, 65536, 4, 99).buffer().string(), "new!");
    EXPECT_EQ(in.get(1, 0).size(), 0u);
    // Never put, beyond the file, beyond the list.
    EXPECT_THROW(in.get(2, 0), DataUnavailable);
    EXPECT_THROW(in.get(0, 5), DataUnavailable);
    EXPECT_THROW(in.get(3, 0), DataUnavailable);
    EXPECT_THROW(in.put(0, 9, 1, vimo::ReadOnlyWeakBuffer("x")), DataUnavailable);
    // Only whole chunks and the description: no temporary files left.
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  });
}

TEST_F(DirectoryBufferTest, AnEmptyTransferAndAMissingOne) {
  run_coroutine([&] {
    { DirectoryBuffer out("empty", root_, 0, 0, {}, key()); }
    DirectoryBuffer in("empty", root_);
    EXPECT_EQ(in.count(), 0u);
    EXPECT_TRUE(in.files().empty());
    EXPECT_THROW(DirectoryBuffer("never", root_), DataUnavailable);
    // A description cut short.
    fs::resize_file(root_ / "empty" / "files", 2);
    EXPECT_THROW(DirectoryBuffer("empty", root_), DataUnavailable);
  });
}

TEST_F(DirectoryBufferTest, AHostileDescriptionIsRefusedWithoutWriting) {
  run_coroutine([&] {
    EXPECT_THROW(DirectoryBuffer("tx", root_, 1, 1, {{"../escape", 1}}, key()),
                 engine::transfer::InvalidManifest);
    EXPECT_THROW(DirectoryBuffer("../tx", root_, 1, 1, {{"a", 1}}, key()),
                 engine::transfer::InvalidManifest);
    EXPECT_FALSE(fs::exists(root_));

    // A description written by someone else, naming a file outside.
    { DirectoryBuffer out("tx", root_, 1, 1, {{"a", 1}}, key()); }
    { DirectoryBuffer evil("evil", root_, 1, 1, {{"b", 1}}, key()); }
    // Swap in a list file that climbs out of the directory.
    std::string list("\x01\x00\x00\x00\x05\x00\x00\x00../ab\x01\x00\x00\x00\x00\x00\x00\x00", 21);
    {
      std::ofstream f((root_ / "evil" / "files").string(), std::ios::binary | std::ios::trunc);
      f << list;
    }
    EXPECT_THROW(DirectoryBuffer("evil", root_), engine::transfer::InvalidManifest);
  });
}

// A chunk read or written by a coroutine that is terminated while the file
// work runs on the pool: the work goes on and touches nothing the coroutine
// had (its stack is unmapped by then, so a job that did would fault).
TEST_F(DirectoryBufferTest, FileWorkOutlivesACoroutineTerminatedMidJob) {
  constexpr std::uint64_t big = 64ull << 20;
  run_coroutine([&] {
    DirectoryBuffer buffer("tx", root_, 2, big + 5, {{"big", big}, {"small", 5}}, key());
    sched::testing::terminate_while_waiting([&] {
      // The caller's bytes go with its frame.
      std::string data(big, 'x');
      buffer.put(0, 0, big, vimo::ReadOnlyWeakBuffer(data.data(), data.size()));
    });
    const fs::path written = root_ / "tx" / "0" / "00000000000000000000";
    for (int i = 0; i < 3000 && !fs::exists(written); ++i)
      sched::sleep(sched::duration_milliseconds(10));
    ASSERT_TRUE(fs::exists(written));
    EXPECT_EQ(fs::file_size(written), big);

    // A chunk that is a pipe holds the read's job until something writes.
    fs::create_directories(root_ / "tx" / "1");
    const fs::path pipe = root_ / "tx" / "1" / "00000000000000000000";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    sched::testing::terminate_while_waiting([&] { buffer.get(1, 0); });
    // Opening the other end lets the job's open return; it finds no size to
    // read and lets go.
    const int writer = ::open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ::close(writer);
    // Once nobody reads the pipe any more the job has let go of it.
    for (int i = 0; i < 3000; ++i) {
      const int probe = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (probe < 0 && errno == ENXIO) break;
      if (probe >= 0) ::close(probe);
      sched::sleep(sched::duration_milliseconds(10));
    }
    sched::sleep(sched::duration_milliseconds(100));
  });
}

TEST(DirectoryBufferSelection, ByANonEmptyVariable) {
  ::unsetenv(engine::transfer::directory_buffer_variable);
  EXPECT_FALSE(engine::transfer::directory_buffer_selected());
  ::setenv(engine::transfer::directory_buffer_variable, "", 1);
  EXPECT_FALSE(engine::transfer::directory_buffer_selected());
  ::setenv(engine::transfer::directory_buffer_variable, "1", 1);
  EXPECT_TRUE(engine::transfer::directory_buffer_selected());
  ::unsetenv(engine::transfer::directory_buffer_variable);
  EXPECT_EQ(
      engine::transfer::directory_buffer_root().filename().string().rfind("tolvane-buffers-", 0),
      0u);
}

TEST_F(DirectoryBufferTest, ARootOthersMayEnterIsRefused) {
  run_coroutine([&] {
    fs::create_directories(root_);
    ::chmod(root_.c_str(), 0755);
    EXPECT_THROW(DirectoryBuffer("tx", root_, 0, 0, {}, key()), vimo::Error);
    EXPECT_THROW(engine::transfer::prepare_private_root(top_ / "missing" / "deeper"), vimo::Error);
  });
}

}  // namespace
