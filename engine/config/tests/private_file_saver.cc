#include "engine/config/private_file_saver.hh"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/tests/helpers.hh"

namespace {

namespace bfs = boost::filesystem;
using engine::PrivateFileSaver;
using sched::testing::run_coroutine;

std::string read_file(const bfs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Saver : public ::testing::Test {
 protected:
  void SetUp() override {
    base = bfs::temp_directory_path() / bfs::unique_path("file-saver-%%%%%%%%");
    bfs::create_directories(base);
  }
  void TearDown() override {
    boost::system::error_code ignored;
    bfs::remove_all(base, ignored);
  }
  bfs::path base;
};

TEST_F(Saver, EachCallerReturnsOnceItsContentOrANewerOneIsOnDisk) {
  const bfs::path file = base / "record" / "state.txt";
  PrivateFileSaver saver(file);
  // Many coroutines hand over numbered content at once: most of it is
  // skipped for newer content, none returns before the disk holds its
  // number or a higher one, and the last number is what stays.
  constexpr int savers = 40;
  std::vector<int> seen(savers, -1);
  run_coroutine([&] {
    std::vector<std::unique_ptr<sched::Thread>> threads;
    for (int i = 0; i < savers; ++i)
      threads.push_back(std::make_unique<sched::Thread>("save", [&, i] {
        saver.save(std::to_string(i));
        seen[i] = std::stoi(read_file(file));
      }));
    for (auto& t : threads) sched::wait(*t);
  });
  for (int i = 0; i < savers; ++i) EXPECT_GE(seen[i], i) << i;
  EXPECT_EQ(read_file(file), std::to_string(savers - 1));
  // Outside a coroutine the write is made at once.
  saver.save("direct");
  EXPECT_EQ(read_file(file), "direct");
}

TEST_F(Saver, PostedContentIsWrittenLaterWithoutWaitingAndTheLatestWins) {
  const bfs::path file = base / "posted.txt";
  run_coroutine([&] {
    PrivateFileSaver saver(file);
    for (int i = 0; i < 50; ++i) saver.post(std::to_string(i));
    // Nothing waited; a save after the posts comes back with the newest.
    saver.save("last");
    EXPECT_EQ(read_file(file), "last");
    saver.post("posted");
    while (read_file(file) != "posted") sched::testing::let_others_run();
    // A saver that goes while its post is written leaves the write to end
    // on its own.
    auto going = std::make_unique<PrivateFileSaver>(base / "going.txt");
    going->post("going");
    going.reset();
    sched::testing::let_others_run();
  });
  // Outside a scheduler the post is written at once.
  PrivateFileSaver direct(file);
  direct.post("direct");
  EXPECT_EQ(read_file(file), "direct");
}

TEST_F(Saver, AFlushWaitsForWhatWasPostedAndAFinishWritesItAtOnce) {
  const bfs::path file = base / "flushed.txt";
  run_coroutine([&] {
    PrivateFileSaver saver(file);
    saver.flush();  // nothing handed over: back at once
    EXPECT_FALSE(bfs::exists(file));
    for (int i = 0; i < 20; ++i) saver.post(std::to_string(i));
    saver.flush();
    EXPECT_EQ(read_file(file), "19");
    // A write in flight (another coroutine saving) is waited for too.
    sched::Thread saving("saving", [&] { saver.save("saved"); });
    sched::testing::let_others_run();
    saver.flush();
    EXPECT_EQ(read_file(file), "saved");
    sched::wait(saving);

    // Posted and never given a turn: a finish writes it before the saver
    // goes, which alone would drop it.
    auto going = std::make_unique<PrivateFileSaver>(file);
    going->post("finished");
    going->finish();
    EXPECT_EQ(read_file(file), "finished");
    going.reset();
    auto dropped = std::make_unique<PrivateFileSaver>(file);
    dropped->post("dropped");
    dropped.reset();
    sched::testing::let_others_run();
    EXPECT_EQ(read_file(file), "finished");
  });
}

TEST_F(Saver, AFailedWriteRaisesToItsCallersAndKeepsTheOldContent) {
  // A file where its folder should be: the folder cannot be made.
  const bfs::path blocked = base / "blocked";
  std::ofstream(blocked.string()) << "in the way";
  PrivateFileSaver saver(blocked / "state.txt");
  run_coroutine([&] {
    EXPECT_ANY_THROW(saver.save("one"));
    bfs::remove(blocked);
    saver.save("two");
  });
  EXPECT_EQ(read_file(blocked / "state.txt"), "two");
  const bfs::path file = base / "kept.txt";
  PrivateFileSaver kept(file);
  kept.save("old");
  // The write's own file cannot be made: a folder that holds something
  // is in its place.
  bfs::create_directories(base / ".kept.txt.new");
  std::ofstream((base / ".kept.txt.new" / "x").string()) << "x";
  EXPECT_ANY_THROW(kept.save("new"));
  EXPECT_EQ(read_file(file), "old");
}

TEST_F(Saver, ARemovalWaitsForTheWriteInFlightAndDropsWhatWaits) {
  const bfs::path file = base / "state.txt";
  PrivateFileSaver saver(file);
  bool first_back = false, second_back = false;
  run_coroutine([&] {
    // The first write runs on the pool, the second waits behind it, and the
    // removal comes while both are pending.
    sched::Thread first("first", [&] {
      saver.save("first");
      first_back = true;
    });
    sched::Thread second("second", [&] {
      saver.save("second");
      second_back = true;
    });
    sched::testing::let_others_run();
    saver.remove();
    EXPECT_FALSE(bfs::exists(file));
    sched::wait(first);
    sched::wait(second);
    EXPECT_FALSE(bfs::exists(file));
  });
  EXPECT_TRUE(first_back);
  EXPECT_TRUE(second_back);
  // A removed file can be saved again.
  saver.save("again");
  EXPECT_EQ(read_file(file), "again");
}

}  // namespace
