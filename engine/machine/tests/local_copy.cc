/*
 * Checks that make_local_copy places the chosen files and folders in a working folder and returns
 * the paths of the copies, or returns nothing and leaves no copies behind when it is off, the
 * total reaches the limit or the copying fails. The fixture tests build their input under
 * base/chosen, copy into base/work and compare what then lies in copies(). The rule for free room
 * is tested on bare numbers, without a disk. The tests with many files make the call inside a
 * coroutine, where it can wait for pool threads, while the others call it directly.
 */
#include "engine/machine/local_copy.hh"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "sched/tests/helpers.hh"

namespace {

namespace bfs = boost::filesystem;
using engine::machine::LocalCopySettings;
using engine::machine::make_local_copy;
using engine::machine::room_for_copy;
using sched::testing::run_coroutine;

// The stream is a temporary, closed at the end of its statement, so the bytes are in the file
// before the caller goes on to copy or read it.
void write_file(const bfs::path& path, const std::string& bytes) {
  bfs::create_directories(path.parent_path());
  std::ofstream(path.string(), std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, so only a comparison with non-empty text
// shows that the file is there.
std::string read_file(const bfs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LocalCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    base = bfs::temp_directory_path() / bfs::unique_path("local-copy-%%%%%%%%");
    // Only the source side is created. The working folder is left for make_local_copy to make.
    bfs::create_directories(base / "chosen");
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed clean-up cannot hide the result
    // of the test.
    boost::system::error_code ignored;
    bfs::remove_all(base, ignored);
  }
  bfs::path working() const { return base / "work"; }
  bfs::path copies() const { return working() / engine::machine::local_copy_folder; }

  bfs::path base;
  // Switched on with limit 0, which stands for the default limit: the limit table below refuses a
  // total equal to the default and takes one byte less.
  const LocalCopySettings on{true, 0};
};

TEST(LocalCopyRoom, NeedsATenthOverTheTotal) {
  struct Case {
    std::uint64_t available, total;
    // The total plus a tenth has to fit: 1000 needs 1100, so 1099 is too little, and 10 needs 11.
    // In the last row that sum is beyond 64 bits; a sum that wrapped around would come out small
    // and report room that is not there.
    bool room;
  } cases[] = {
      {1099, 1000, false},
      {1100, 1000, true},
      {0, 0, true},
      {10, 10, false},
      {11, 10, true},
      {UINT64_MAX, UINT64_MAX / 2, true},
      {UINT64_MAX, UINT64_MAX - 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(room_for_copy(c.available, c.total), c.room) << c.available << " for " << c.total;
}

TEST_F(LocalCopy, CopiesFilesAndFoldersInOrderWithLinksAsLinks) {
  const bfs::path folder = base / "chosen" / "Trip";
  write_file(folder / "notes.txt", "day one");
  write_file(folder / "photos" / "a.jpg", "jpeg");
  bfs::create_directories(folder / "empty");
  // The target is relative to the link's own folder, so it still resolves inside the copy as long
  // as its text is kept unchanged.
  bfs::create_symlink("photos/a.jpg", folder / "cover.jpg");
  bfs::create_symlink("/nowhere/at/all", folder / "dangling");
  const bfs::path file = base / "chosen" / "plan.pdf";
  write_file(file, "pdf");
  // The total is what the caller states. The files here hold 7 + 4 + 3 = 14 bytes, and the 100
  // passed only has to stay below the limit.
  const auto copied = make_local_copy(on, working(), {folder.string(), file.string()}, 100);
  ASSERT_TRUE(copied);
  // The results come in the order of the chosen paths, which lets a caller match each copy to its
  // source.
  EXPECT_EQ(*copied, (std::vector<std::string>{(copies() / "Trip").string(),
                                               (copies() / "plan.pdf").string()}));
  EXPECT_EQ(read_file(copies() / "Trip" / "notes.txt"), "day one");
  EXPECT_EQ(read_file(copies() / "Trip" / "photos" / "a.jpg"), "jpeg");
  EXPECT_TRUE(bfs::is_directory(copies() / "Trip" / "empty"));
  EXPECT_TRUE(bfs::is_symlink(copies() / "Trip" / "cover.jpg"));
  EXPECT_EQ(bfs::read_symlink(copies() / "Trip" / "cover.jpg"), "photos/a.jpg");
  EXPECT_EQ(bfs::read_symlink(copies() / "Trip" / "dangling"), "/nowhere/at/all");
  EXPECT_EQ(read_file(copies() / "plan.pdf"), "pdf");
  // A send resumed after its copy was made keeps the copies.
  EXPECT_TRUE(make_local_copy(on, working(), *copied, 100) == copied);
}

TEST_F(LocalCopy, NothingIsCopiedWhenOffOrNotBelowTheLimit) {
  const bfs::path file = base / "chosen" / "a.bin";
  write_file(file, "abc");
  struct Case {
    LocalCopySettings settings;
    // The decision rests on this number and not on the file, which has 3 bytes in every row; that
    // is how a total at the default limit is tested without a file of that size.
    std::uint64_t total;
    bool copied;
  } cases[] = {
      {{false, 0}, 3, false},
      {{true, 0}, engine::machine::local_copy_limit_default, false},
      {{true, 0}, engine::machine::local_copy_limit_default - 1, true},
      {{true, 10}, 10, false},
      {{true, 10}, 9, true},
  };
  for (const auto& c : cases) {
    // Copies of the row before would otherwise still be there and make the exists check below
    // wrong for a row that copies nothing.
    bfs::remove_all(working());
    EXPECT_EQ(bool(make_local_copy(c.settings, working(), {file.string()}, c.total)), c.copied)
        << c.settings.enabled << " " << c.settings.limit << " " << c.total;
    EXPECT_EQ(bfs::exists(copies()), c.copied);
  }
}

TEST_F(LocalCopy, AFailedCopyLeavesNothingAndTheChosenPlacesAreUsed) {
  // A file and a folder of the same name cannot both be copied.
  write_file(base / "chosen" / "one" / "same", "file");
  write_file(base / "chosen" / "two" / "same" / "inner.txt", "folder");
  EXPECT_FALSE(make_local_copy(
      on, working(),
      {(base / "chosen" / "one" / "same").string(), (base / "chosen" / "two" / "same").string()},
      10));
  EXPECT_FALSE(bfs::exists(copies()));
  // A pipe is not copied: the copy is given up, not stuck reading it.
  const bfs::path odd = base / "chosen" / "odd";
  // An ordinary file beside the pipe gives the copy something it can do before it fails, and the
  // check below wants that gone too.
  write_file(odd / "a.txt", "a");
  ASSERT_EQ(::mkfifo((odd / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(make_local_copy(on, working(), {odd.string()}, 1));
  EXPECT_FALSE(bfs::exists(copies()));
  // A copy left by an earlier run that was cut short is made anew.
  write_file(copies() / "a.txt", "stale");
  // The path given lies under chosen, not under copies(), so the stale file must not pass for a
  // finished copy. Overwriting it without cutting it short would leave "atale".
  const auto again = make_local_copy(on, working(), {(odd / "a.txt").string()}, 1);
  ASSERT_TRUE(again);
  EXPECT_EQ(read_file(copies() / "a.txt"), "a");
}

TEST_F(LocalCopy, ManyFilesAreCopiedOnThePoolWhileTheCoroutineWaits) {
  // Enough files for several pool threads, of sizes around the kernel's
  // and the buffer's boundaries, in nested folders beside a link.
  const bfs::path folder = base / "chosen" / "Many";
  std::vector<std::pair<bfs::path, std::string>> files;
  for (int i = 0; i < 300; ++i) {
    const bfs::path relative = bfs::path("d" + std::to_string(i % 7)) / ("f" + std::to_string(i));
    // The sizes climb by 4099 and wrap at 70000: 0 for f0, 4099 for f1, 65584 for f16, 69683 for
    // f17, then 3782 for f18. The letter changes with the number, so contents that were mixed up
    // would show.
    std::string bytes(static_cast<std::size_t>((i * 4099) % 70000),
                      static_cast<char>('a' + i % 26));
    write_file(folder / relative, bytes);
    files.emplace_back(relative, std::move(bytes));
  }
  bfs::create_symlink("d0/f0", folder / "first");
  const bfs::path file = base / "chosen" / "alone.txt";
  write_file(file, "alone");
  // Declared outside the lambda so that the fatal check can stand in the test body; inside, it
  // would leave only the lambda.
  boost::optional<std::vector<std::string>> copied;
  run_coroutine([&] {
    copied = make_local_copy(on, working(), {folder.string(), file.string()}, 100);
  });
  ASSERT_TRUE(copied);
  for (const auto& f : files)
    EXPECT_EQ(read_file(copies() / "Many" / f.first), f.second) << f.first;
  EXPECT_EQ(bfs::read_symlink(copies() / "Many" / "first"), "d0/f0");
  EXPECT_EQ(read_file(copies() / "alone.txt"), "alone");
  // A file chosen twice under one name is refused before anything is kept.
  bfs::remove_all(working());
  write_file(base / "chosen" / "other" / "alone.txt", "other");
  run_coroutine([&] {
    copied = make_local_copy(
        on, working(), {file.string(), (base / "chosen" / "other" / "alone.txt").string()}, 100);
  });
  EXPECT_FALSE(copied);
  EXPECT_FALSE(bfs::exists(copies()));
}

TEST_F(LocalCopy, FilesOfOneFolderAreSharedBySeveralPoolThreads) {
  // Many small files in one folder, as a folder of photos or sources is:
  // each thread takes a few at a time, and every one is copied once, whole
  // and with its permissions, whether one take or several hold the folder.
  struct Case {
    int files;
    std::size_t size;
  };
  for (const Case c : {Case{1, 1}, Case{17, 0}, Case{600, 4096}, Case{1100, 100}}) {
    SCOPED_TRACE(c.files);
    const bfs::path folder = base / "chosen" / ("flat" + std::to_string(c.files));
    for (int i = 0; i < c.files; ++i) {
      // The number at the end tells files with the same letter apart: f1 and f27 are both filled
      // with 'b' but end in 1 and 27.
      write_file(folder / ("f" + std::to_string(i)),
                 std::string(c.size, static_cast<char>('a' + i % 26)) + std::to_string(i));
      // Set after writing, since a file with only the read permission could not be opened for
      // writing. Odd numbers become read-only, so a copy has to receive its bytes even though its
      // final mode forbids writing.
      bfs::permissions(folder / ("f" + std::to_string(i)),
                       i % 2 ? bfs::owner_read : bfs::owner_read | bfs::owner_write);
    }
    boost::optional<std::vector<std::string>> copied;
    run_coroutine([&] {
      // An upper bound for the real total: the number at the end of each file has at most four
      // digits, as in f1099.
      copied = make_local_copy(on, working(), {folder.string()},
                               static_cast<std::uint64_t>(c.files) * (c.size + 4));
    });
    ASSERT_TRUE(copied);
    const bfs::path copy = copies() / folder.filename();
    // Counting the entries also catches extra ones, such as a leftover temporary file, which the
    // loop over known names would miss.
    std::size_t found = 0;
    for (bfs::directory_iterator it(copy), end; it != end; ++it) ++found;
    EXPECT_EQ(found, static_cast<std::size_t>(c.files));
    for (int i = 0; i < c.files; ++i) {
      const bfs::path f = copy / ("f" + std::to_string(i));
      ASSERT_EQ(read_file(f),
                std::string(c.size, static_cast<char>('a' + i % 26)) + std::to_string(i));
      EXPECT_EQ(bfs::status(f).permissions() & bfs::all_all,
                i % 2 ? bfs::owner_read : bfs::owner_read | bfs::owner_write);
    }
    bfs::remove_all(working());
  }
}

}  // namespace
