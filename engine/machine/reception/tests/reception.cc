#include "engine/machine/reception/reception.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include "crypto/identity/key_pair.hh"
#include "engine/machine/blocks/peer_file_source.hh"
#include "engine/machine/blocks/peer_limits.hh"
#include "engine/machine/blocks/tests/file_changes.hh"
#include "engine/machine/reception/peer_block_source.hh"
#include "engine/machine/reception/tests/forwarding_source.hh"
#include "engine/machine/reception/tests/test_keys.hh"
#include "net/framing/frame_error.hh"
#include "net/procedures/peer_procedures.hh"
#include "net/tests/mux_pair.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/sync/barrier.hh"
#include "sched/tests/helpers.hh"
#include "vimo/lifetime/finally.hh"

namespace {

using engine_test::Device;
using engine_test::device_keys;

namespace bfs = boost::filesystem;
using engine::machine::BlockSource;
using engine::machine::FileSource;
using engine::machine::Reception;
using sched::testing::run_coroutine;

constexpr const char* transaction = "tx-reception";

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(random());
  return out;
}

void write_file(const bfs::path& path, const std::string& bytes) {
  bfs::create_directories(path.parent_path());
  std::ofstream(path.string(), std::ios::binary) << bytes;
}

std::string read_file(const bfs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file below `root`, by relative path, with its bytes.
std::map<std::string, std::string> tree(const bfs::path& root) {
  std::map<std::string, std::string> out;
  if (!bfs::exists(root)) return out;
  for (bfs::recursive_directory_iterator it(root), end; it != end; ++it)
    if (bfs::is_regular_file(it->symlink_status()))
      out[it->path().lexically_relative(root).generic_string()] = read_file(it->path());
  return out;
}

class ReceptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = bfs::temp_directory_path() / bfs::unique_path("reception-%%%%%%%%");
    bfs::create_directories(base / "out" / "downloads");
    bfs::create_directories(base / "work");
  }
  void TearDown() override { bfs::remove_all(base); }

  bfs::path downloads() const { return base / "out" / "downloads"; }
  bfs::path record() const { return base / "work" / "reception.json"; }
  std::unique_ptr<FileSource> source(const std::vector<bfs::path>& paths) {
    auto s =
        std::make_unique<FileSource>(device_keys(Device::sender), base / "work" / "source.json");
    for (const auto& p : paths) s->add_path(p.string());
    s->set_peer_key(device_keys(Device::receiver).public_key());
    return s;
  }
  /// Receives `folder` again from a sender that starts afresh (what the
  /// receiver takes up is its own affair), with the record as it is.
  void receive_again(const bfs::path& folder);
  /// Receives `folder` in a process killed right after it placed its
  /// `after`-th file, before its record said so.
  void receive_killed_after_placing(const bfs::path& folder, const char* after);

  bfs::path base;
};

// A sending side served on one end of a loopback connection and the
// receiving side's block source on the other.
struct Link {
  explicit Link(FileSource& files) : sender(*pair.left), receiver(*pair.right), remote(receiver) {
    files.install(sender, transaction);
    serving = engine_test::serve_calls(sender);
  }
  ~Link() {
    if (!serving->done()) serving->terminate_now();
  }
  net_test::MuxPair pair;
  net::PeerProcedures sender;
  net::PeerProcedures receiver;
  engine::machine::RemoteBlockSource remote;
  std::unique_ptr<sched::Thread> serving;
};

void ReceptionTest::receive_killed_after_placing(const bfs::path& folder, const char* after) {
  EXPECT_EXIT(run_coroutine([&] {
                ::setenv(engine::machine::limits::env_test_kill_after_placing, after, 1);
                auto files = source({folder});
                Link link(*files);
                Reception reception(record(), Reception::Settings{4, 65536});
                reception.receive(link.remote, downloads().string(),
                                  engine_test::opening_keys(transaction));
              }),
              ::testing::KilledBySignal(SIGKILL), "");
}

void ReceptionTest::receive_again(const bfs::path& folder) {
  bfs::remove(base / "work" / "source.json");
  run_coroutine([&] {
    auto files = source({folder});
    Link link(*files);
    Reception again(record(), Reception::Settings{2, 65536});
    again.receive(link.remote, downloads().string(), engine_test::opening_keys(transaction));
  });
}

TEST_F(ReceptionTest, AFolderWithNestedFoldersAnEmptyFileAndALargeFileArrivesByteEqual) {
  const bfs::path folder = base / "in" / "Holiday";
  write_file(folder / "a.txt", "alpha");
  write_file(folder / "deep" / "er" / "b.bin", random_bytes(100'000, 1));
  write_file(folder / "empty", "");
  write_file(folder / "big.bin", random_bytes(20 * 1024 * 1024 + 17, 2));
  bfs::create_directories(folder / "nothing here");
  run_coroutine([&] {
    auto files = source({folder});
    Link link(*files);
    Reception reception(record(), Reception::Settings{});
    reception.receive(link.remote, downloads().string(), engine_test::opening_keys(transaction));
    EXPECT_TRUE(files->finished_barrier.opened());
    EXPECT_TRUE(reception.sender_told());
    EXPECT_EQ(files->progress(), 1.0f);
  });
  EXPECT_EQ(tree(downloads() / "Holiday"), tree(folder));
  EXPECT_FALSE(bfs::exists(record()));
}

TEST_F(ReceptionTest, AFoldersFilesAreNumberedFolderByFolderInNameOrder) {
  // "a/..." comes before "a.b" and "a-b" although '-' and '.' sort before
  // '/' as bytes: names are compared component by component.
  const bfs::path folder = base / "in" / "Sorted";
  for (const char* name : {"a.b", "a/z", "a/c/d", "a-b", "B", "a/c.e", "b"})
    write_file(folder / name, name);
  auto files = source({folder});
  std::vector<std::string> order;
  for (const auto& f : files->files()) order.push_back(f.first);
  EXPECT_EQ(order,
            (std::vector<std::string>{"Sorted/B", "Sorted/a/c/d", "Sorted/a/c.e", "Sorted/a/z",
                                      "Sorted/a-b", "Sorted/a.b", "Sorted/b"}));
}

TEST_F(ReceptionTest, AFolderWithLinksArrivesAsOneArchiveThatKeepsThem) {
  const bfs::path folder = base / "in" / "Site";
  write_file(folder / "index.html", "<html>");
  write_file(folder / "img" / "logo.png", random_bytes(5000, 3));
  bfs::create_symlink("img/logo.png", folder / "logo.png");
  bfs::create_symlink("/etc/passwd", folder / "img" / "outside");
  run_coroutine([&] {
    auto files = source({folder});
    ASSERT_EQ(files->file_count(), 1u);
    EXPECT_EQ(files->relative_path(0), "Site.tar");
    Link link(*files);
    Reception reception(record(), Reception::Settings{});
    reception.receive(link.remote, downloads().string(), engine_test::opening_keys(transaction));
  });
  EXPECT_EQ(tree(downloads()).size(), 1u);
  // Unpacked by bsdtar: our own extraction refuses a link that leads out.
  const bfs::path unpacked = base / "unpacked";
  bfs::create_directories(unpacked);
  ASSERT_EQ(std::system(("bsdtar -xf '" + (downloads() / "Site.tar").string() + "' -C '" +
                         unpacked.string() + "'")
                            .c_str()),
            0);
  EXPECT_EQ(tree(unpacked / "Site"), tree(folder));
  // The links are links, the one leading out of the folder too: nothing of
  // what it names is sent.
  EXPECT_EQ(bfs::read_symlink(unpacked / "Site" / "logo.png"), "img/logo.png");
  EXPECT_TRUE(bfs::is_symlink(bfs::symlink_status(unpacked / "Site" / "img" / "outside")));
  EXPECT_TRUE(bfs::exists(base / "work" / "archive" / "Site.tar"));
}

TEST_F(ReceptionTest, AnEmptyTransferCompletes) {
  run_coroutine([&] {
    auto files = source({});
    Link link(*files);
    Reception reception(record(), Reception::Settings{});
    reception.receive(link.remote, downloads().string(), engine_test::opening_keys(transaction));
    EXPECT_TRUE(files->finished_barrier.opened());
  });
  EXPECT_TRUE(tree(downloads()).empty());
}

TEST_F(ReceptionTest, AFileOfTheUsersIsNeverReplaced) {
  write_file(base / "in" / "a.tar.gz", "new");
  write_file(downloads() / "a.tar.gz", "mine");
  write_file(base / "in" / "F" / "x", "fx");
  write_file(downloads() / "F" / "y", "my y");
  run_coroutine([&] {
    auto files = source({base / "in" / "a.tar.gz", base / "in" / "F"});
    Link link(*files);
    Reception reception(record(), Reception::Settings{});
    reception.receive(link.remote, downloads().string(), engine_test::opening_keys(transaction));
  });
  const std::map<std::string, std::string> expected = {
      {"a.tar.gz", "mine"}, {"a (2).tar.gz", "new"}, {"F/y", "my y"}, {"F (2)/x", "fx"}};
  EXPECT_EQ(tree(downloads()), expected);
}

// Names that are one after sanitising (':' and '-'), a name that is
// another file's partial name, bytes that are not UTF-8 and control
// characters: every file arrives whole under a name of its own, none shares
// another's file, nothing else is left, and names the system allows arrive
// as sent. The sender's own record keeps such names too.
TEST_F(ReceptionTest, EveryFileGetsANameOfItsOwn) {
  const std::string big = random_bytes(700'000, 9);
  const struct {
    const char* name;
    // The chosen files and folders below the sending folder, in order,
    // with the files below them.
    std::vector<std::string> chosen;
    std::map<std::string, std::string> sent;
    std::map<std::string, std::string> received;
  } cases[] = {
      {"one folder, two names for one",
       {"F"},
       {{"F/a-b", "one"}, {"F/a:b", "two"}},
       {{"F/a-b", "one"}, {"F/a-b (2)", "two"}}},
      {"two folders, one name",
       {"A:1", "A-1"},
       {{"A:1/f", big}, {"A-1/f", "second"}},
       {{"A-1/f", big}, {"A-1 (2)/f", "second"}}},
      {"a file and a folder, one name",
       {"a:b", "a-b"},
       {{"a:b", "file"}, {"a-b/c", "in the folder"}},
       {{"a-b", "file"}, {"a-b (2)/c", "in the folder"}}},
      {"another file's partial name",
       {"F"},
       {{"F/.x.part", "small"}, {"F/x", big}},
       {{"F/.x.part", "small"}, {"F/x", big}}},
      {"bytes that are not UTF-8, control characters",
       {"G"},
       {{"G/caf\xe9", "latin-1"},
        {"G/tab\there", "tab"},
        {"G/new\nline", "nl"},
        {"G/\xff\xfe/deep", "deep"}},
       {{"G/caf\xe9", "latin-1"},
        {"G/tab\there", "tab"},
        {"G/new\nline", "nl"},
        {"G/\xff\xfe/deep", "deep"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bfs::remove_all(base / "in");
    bfs::remove_all(downloads());
    bfs::remove_all(base / "work");
    bfs::create_directories(downloads());
    bfs::create_directories(base / "work");
    for (const auto& file : c.sent) write_file(base / "in" / file.first, file.second);
    run_coroutine([&] {
      std::vector<bfs::path> chosen;
      for (const auto& top : c.chosen) chosen.push_back(base / "in" / top);
      auto files = source(chosen);
      files->save();
      Link link(*files);
      // One reader of small blocks: the files are prepared while others
      // are still being written.
      Reception reception(record(), Reception::Settings{1, 65536});
      reception.receive(link.remote, downloads().string(), engine_test::opening_keys(transaction));
    });
    EXPECT_EQ(tree(downloads()), c.received);
  }
}

// A block source that cuts the connection after a number of blocks and
// notes the offsets asked for.
struct Cutting : engine_test::ForwardingSource {
  Cutting(BlockSource& inner, std::function<void()> cut, int after)
      : ForwardingSource(inner), cut(std::move(cut)), after(after) {}
  crypto::Bytes read_block_v3(std::uint32_t f, std::uint64_t o, std::uint64_t s,
                              std::uint64_t r) override {
    note(o);
    return inner.read_block_v3(f, o, s, r);
  }
  engine::machine::SealedBlock read_sealed(std::uint32_t f, std::uint64_t o, std::uint64_t s,
                                           std::uint64_t r) override {
    note(o);
    return inner.read_sealed(f, o, s, r);
  }
  void note(std::uint64_t offset) {
    offsets.push_back(offset);
    if (after-- == 0) cut();
  }
  std::function<void()> cut;
  int after;
  std::vector<std::uint64_t> offsets;
};

// Receives `name` of in/ over a connection cut after `cut` blocks of
// `block` bytes, calls `meanwhile` with the bytes the record counts (what a
// stop leaves happens there), and receives the rest with a new reception
// from the record, as after a restart: the offsets that one asked for.
std::vector<std::uint64_t> cut_and_resume(const bfs::path& base, const std::string& name, int cut,
                                          const std::function<void(std::uint64_t)>& meanwhile,
                                          std::uint64_t block = 65536) {
  const bfs::path record = base / "work" / "reception.json";
  const std::string downloads = (base / "out" / "downloads").string();
  std::vector<std::uint64_t> asked;
  run_coroutine([&] {
    auto files =
        std::make_unique<FileSource>(device_keys(Device::sender), base / "work" / "source.json");
    files->add_path((base / "in" / name).string());
    files->set_peer_key(device_keys(Device::receiver).public_key());
    std::uint64_t recorded = 0;
    {
      Link link(*files);
      Cutting cutting(
          link.remote, [&] { link.pair.close_left(); }, cut);
      Reception reception(record, Reception::Settings{2, block});
      EXPECT_THROW(reception.receive(cutting, downloads, engine_test::opening_keys(transaction)),
                   std::exception);
      recorded = reception.received();
    }
    EXPECT_GT(recorded, 0u);
    EXPECT_LT(recorded, bfs::file_size(base / "in" / name));
    EXPECT_TRUE(bfs::exists(record));
    meanwhile(recorded);
    Link link(*files);
    Cutting watching(
        link.remote, [] {}, -1);
    Reception again(record, Reception::Settings{2, block});
    EXPECT_EQ(again.received(), recorded);
    again.receive(watching, downloads, engine_test::opening_keys(transaction));
    asked = watching.offsets;
  });
  EXPECT_FALSE(bfs::exists(record));
  return asked;
}

TEST_F(ReceptionTest, AConnectionCutMidFileResumesAtTheRecordedOffset) {
  const std::string bytes = random_bytes(3 * 1024 * 1024 + 5, 3);
  write_file(base / "in" / "movie.bin", bytes);
  std::uint64_t recorded = 0;
  const auto asked = cut_and_resume(base, "movie.bin", 5, [&](std::uint64_t r) { recorded = r; });
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), recorded);
  EXPECT_EQ(read_file(downloads() / "movie.bin"), bytes);
  EXPECT_FALSE(bfs::exists(downloads() / ".movie.bin.part"));
}

// A file whose names are not the usual ones (the sender's name sanitised,
// and both that name and its usual partial name the person's) resumes from
// the record under the names it was given, and lands there.
TEST_F(ReceptionTest, AFileNamedOtherwiseResumesUnderItsOwnNames) {
  const std::string bytes = random_bytes(3 * 1024 * 1024 + 5, 4);
  write_file(base / "in" / "movie:1.bin", bytes);
  write_file(downloads() / "movie-1.bin", "mine");
  write_file(downloads() / ".movie-1 (2).bin.part", "mine too");
  bool partial_seen = false;
  cut_and_resume(base, "movie:1.bin", 5, [&](std::uint64_t) {
    partial_seen = bfs::exists(downloads() / ".movie-1 (2).bin.2.part");
  });
  EXPECT_TRUE(partial_seen);
  const std::map<std::string, std::string> expected = {
      {"movie-1.bin", "mine"}, {".movie-1 (2).bin.part", "mine too"}, {"movie-1 (2).bin", bytes}};
  EXPECT_EQ(tree(downloads()), expected);
}

// A cut while later files of a folder are still to be prepared resumes
// from the record in the same folder: no second copy beside it.
TEST_F(ReceptionTest, ACutBeforeTheLaterFilesArePreparedResumesInPlace) {
  const std::string big = random_bytes(3 * 1024 * 1024, 9);
  write_file(base / "in" / "F" / "a.bin", big);
  write_file(base / "in" / "F" / "b.txt", "later");
  std::uint64_t recorded = 0;
  run_coroutine([&] {
    auto files = source({base / "in" / "F"});
    {
      Link link(*files);
      Cutting cutting(
          link.remote, [&] { link.pair.close_left(); }, 5);
      Reception reception(record(), Reception::Settings{1, 65536});
      EXPECT_THROW(
          reception.receive(cutting, downloads().string(), engine_test::opening_keys(transaction)),
          std::exception);
      recorded = reception.received();
    }
    EXPECT_GT(recorded, 0u);
    Link link(*files);
    Reception again(record(), Reception::Settings{1, 65536});
    EXPECT_EQ(again.received(), recorded);
    again.receive(link.remote, downloads().string(), engine_test::opening_keys(transaction));
  });
  std::vector<std::string> names;
  for (const auto& f : tree(downloads())) names.push_back(f.first);
  EXPECT_EQ(names, (std::vector<std::string>{"F/a.bin", "F/b.txt"}));
  EXPECT_TRUE(read_file(downloads() / "F" / "a.bin") == big);
  EXPECT_FALSE(bfs::exists(record().string() + ".corrupt"));
}

// A reception that ends before it is whole takes away what it leaves that
// is not a whole file: partial files and the folders made only for them.
// Files already in place stay.
TEST_F(ReceptionTest, ADiscardedReceptionLeavesOnlyWholeFiles) {
  write_file(base / "in" / "F" / "a.txt", "whole");
  write_file(base / "in" / "F" / "deep" / "er" / "movie.bin", random_bytes(3 * 1024 * 1024, 8));
  run_coroutine([&] {
    auto files = source({base / "in" / "F"});
    Link link(*files);
    Cutting cutting(
        link.remote, [&] { link.pair.close_left(); }, 8);
    Reception reception(record(), Reception::Settings{1, 65536});
    EXPECT_THROW(
        reception.receive(cutting, downloads().string(), engine_test::opening_keys(transaction)),
        std::exception);
    EXPECT_GT(reception.received(), 0u);
    // As after a restart: the record tells what to remove.
    Reception ended(record(), Reception::Settings{});
    ended.discard();
  });
  EXPECT_EQ(tree(downloads()), (std::map<std::string, std::string>{{"F/a.txt", "whole"}}));
  EXPECT_FALSE(bfs::exists(downloads() / "F" / "deep"));
}

// The descriptors this process holds on files and folders below `folder`
// (a removed file that is still open shows with its old path).
std::vector<std::string> held_below(const bfs::path& folder) {
  const std::string prefix = bfs::canonical(folder).string();
  std::vector<std::string> held;
  for (bfs::directory_iterator it("/proc/self/fd"), end; it != end; ++it) {
    boost::system::error_code error;
    const std::string target = bfs::read_symlink(it->path(), error).string();
    if (!error && target.compare(0, prefix.size(), prefix) == 0) held.push_back(target);
  }
  return held;
}

// However a reception ends before its files are whole, it holds nothing
// open in the download folder, neither before nor after its partial files
// are removed: a removed file kept open would hold its room until the
// engine quits.
TEST_F(ReceptionTest, AnEndedReceptionHoldsNoDescriptorOfTheDownloadFolder) {
  enum class Ending { cut, sender_file_changed, terminated };
  const std::vector<std::pair<const char*, Ending>> endings = {
      {"the connection cut", Ending::cut},
      {"the sender's file changed", Ending::sender_file_changed},
      {"the machine ended it (canceled, refused)", Ending::terminated},
  };
  for (const auto& [name, ending] : endings) {
    SCOPED_TRACE(name);
    for (const bfs::path& folder : {base / "in", base / "work", downloads()}) {
      bfs::remove_all(folder);
      bfs::create_directories(folder);
    }
    write_file(base / "in" / "F" / "a.txt", "whole");
    write_file(base / "in" / "F" / "deep" / "movie.bin", random_bytes(3 * 1024 * 1024, 8));
    run_coroutine([&] {
      auto files = source({base / "in" / "F"});
      Link link(*files);
      sched::Barrier midway("mid-way");
      sched::Barrier never("never");
      Cutting cutting(
          link.remote,
          [&] {
            switch (ending) {
              case Ending::cut:
                link.pair.close_left();
                return;
              case Ending::sender_file_changed:
                write_file(base / "in" / "F" / "deep" / "movie.bin", "shorter now");
                return;
              case Ending::terminated:
                midway.open();
                sched::wait(never);
                return;
            }
          },
          8);
      Reception reception(record(), Reception::Settings{1, 65536});
      bool threw = false;
      sched::Thread receiving("receive", [&] {
        try {
          reception.receive(cutting, downloads().string(), engine_test::opening_keys(transaction));
        } catch (const std::exception&) {
          threw = true;
        }
      });
      if (ending == Ending::terminated) {
        ASSERT_TRUE(sched::wait_for(midway, std::chrono::seconds(60)));
        EXPECT_FALSE(held_below(downloads()).empty()) << "nothing open mid-way";
        receiving.terminate_now();
      } else {
        ASSERT_TRUE(sched::wait_for(receiving, std::chrono::seconds(60)));
        EXPECT_TRUE(threw);
      }
      EXPECT_GT(reception.received(), 0u);
      EXPECT_EQ(held_below(downloads()), std::vector<std::string>());
      reception.discard();
      EXPECT_EQ(held_below(downloads()), std::vector<std::string>());
    });
    EXPECT_EQ(tree(downloads()), (std::map<std::string, std::string>{{"F/a.txt", "whole"}}));
  }
}

TEST_F(ReceptionTest, ACrashAfterAWriteBeforeTheRecordOverwritesInsteadOfAppending) {
  const std::string bytes = random_bytes(1024 * 1024, 4);
  write_file(base / "in" / "f.bin", bytes);
  run_coroutine([&] {
    auto files = source({base / "in" / "f.bin"});
    {
      Link link(*files);
      Cutting cutting(
          link.remote, [&] { link.pair.close_left(); }, 6);
      Reception reception(record(), Reception::Settings{1, 65536});
      EXPECT_THROW(
          reception.receive(cutting, downloads().string(), engine_test::opening_keys(transaction)),
          std::exception);
    }
    // Bytes past the recorded offset, as a write the record did not see.
    std::ofstream((downloads() / ".f.bin.part").string(), std::ios::binary | std::ios::app)
        << std::string(1000, 'Z');
    Link link(*files);
    Reception again(record(), Reception::Settings{1, 65536});
    again.receive(link.remote, downloads().string(), engine_test::opening_keys(transaction));
  });
  EXPECT_EQ(read_file(downloads() / "f.bin"), bytes);
}

// A kill right after a file was renamed into place, before any record says
// so: the next start finds it in place and takes it as it is. The folder
// ends with each file once, under its own name.
TEST_F(ReceptionTest, AKillRightAfterAFileIsPlacedLeavesOneCopyOfEach) {
  const bfs::path folder = base / "in" / "F";
  write_file(folder / "a.txt", "alpha");
  write_file(folder / "b.bin", random_bytes(300'000, 11));
  write_file(folder / "c", "");
  write_file(folder / "d.bin", random_bytes(70'000, 12));
  write_file(folder / "e.bin", random_bytes(1'500'000, 13));
  // Files in folders of their own, prepared by several readers between two
  // saves of the record: each is named in it before a folder is made.
  for (int i = 0; i < 12; ++i)
    write_file(folder / ("s" + std::to_string(i / 3)) / ("f" + std::to_string(i)),
               random_bytes(1000 + i, 20 + i));
  // Made before the fork, so that both processes have the same.
  device_keys(Device::sender);
  device_keys(Device::receiver);
  for (const char* after : {"1", "4", "9"}) {
    SCOPED_TRACE(after);
    for (const bfs::path& folder : {downloads(), base / "work"}) {
      bfs::remove_all(folder);
      bfs::create_directories(folder);
    }
    receive_killed_after_placing(folder, after);
    ASSERT_TRUE(bfs::exists(record()));
    // As many files in place as were placed, beside the partial ones.
    std::size_t placed = 0;
    for (const auto& f : tree(downloads()))
      placed += bfs::path(f.first).filename().string()[0] != '.';
    EXPECT_EQ(placed, std::stoul(after));
    receive_again(folder);
    EXPECT_EQ(tree(downloads()), tree(base / "in"));
    EXPECT_FALSE(bfs::exists(record()));
    EXPECT_FALSE(bfs::exists(record().string() + ".corrupt"));
  }
}

// Moves the first line of the last file named in the record's journal
// before the first line of the file named just before it, as a line that
// had to reach the disk at once (a folder was to be made) lands ahead of
// the lines still on their way. False when the journal holds no such pair.
bool put_a_file_ahead_of_the_one_before(const bfs::path& record) {
  const std::string journal = record.string() + ".journal";
  std::vector<std::string> lines;
  {
    std::ifstream in(journal, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  // Each file's first line, by its number.
  std::map<std::uint32_t, std::size_t> first;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto json =
        nlohmann::json::parse(lines[i].substr(0, lines[i].rfind(' ')), nullptr, false);
    if (json.is_object() && json.contains("id"))
      first.emplace(json.at("id").get<std::uint32_t>(), i);
  }
  if (first.size() < 2) return false;
  const auto last = std::prev(first.end());
  const auto before = first.find(last->first - 1);
  if (before == first.end() || before->second > last->second) return false;
  const std::string moved = lines[last->second];
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(last->second));
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(before->second), moved);
  std::ofstream out(journal, std::ios::binary | std::ios::trunc);
  for (const auto& line : lines) out << line << '\n';
  return true;
}

// A record whose journal names a file before the file named just before it
// (what a kill leaves when a line written at once overtook one on its way)
// is read whole: the reception goes on in the folder it began, each file
// once, nothing received again as a second copy of the folder.
TEST_F(ReceptionTest, AFileRecordedAheadOfTheOneBeforeItResumesInItsFolder) {
  const bfs::path folder = base / "in" / "F";
  for (int i = 0; i < 12; ++i)
    write_file(folder / ("s" + std::to_string(i / 3)) / ("f" + std::to_string(i)),
               random_bytes(1000 + i, 40 + i));
  device_keys(Device::sender);
  device_keys(Device::receiver);
  receive_killed_after_placing(folder, "7");
  ASSERT_TRUE(put_a_file_ahead_of_the_one_before(record()));
  receive_again(folder);
  EXPECT_EQ(tree(downloads()), tree(base / "in"));
  EXPECT_FALSE(bfs::exists(record().string() + ".corrupt"));
}

// Takes the lines that end an attempt in order off the end of the record's
// journal, as a kill before the attempt ended leaves it.
void forget_the_end_in_order(const bfs::path& record) {
  const std::string journal = record.string() + ".journal";
  std::vector<std::string> lines;
  {
    std::ifstream in(journal, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  while (!lines.empty() && lines.back().find("\"in_order\"") != std::string::npos) lines.pop_back();
  std::ofstream out(journal, std::ios::binary | std::ios::trunc);
  for (const auto& line : lines) out << line << '\n';
}

// After a stop the record is checked against the partial file: bytes it
// claims that the disk does not hold (what a power cut leaves of a lost
// page cache) are fetched again from the piece that holds them, whether
// the pieces were read back for their digests (blocks smaller than a
// piece) or digested as they were written (blocks of whole pieces); a
// record of an earlier version, without digests, resumes where it says.
TEST_F(ReceptionTest, BytesTheRecordClaimsButTheDiskLostAreFetchedAgain) {
  constexpr std::uint64_t piece = engine::machine::limits::piece_bytes;
  const std::string bytes = random_bytes(10 * 1024 * 1024 + 3, 14);
  write_file(base / "in" / "big.bin", bytes);
  enum class Stop { killed, in_order, earlier_version };
  const struct {
    const char* name;
    bool lose_a_page;
    Stop stop;
    std::uint64_t block;
    int cut;
  } cases[] = {
      {"a lost page, pieces read back", true, Stop::killed, 65536, 130},
      {"a lost page, pieces digested as written", true, Stop::killed, piece, 7},
      {"a record of an earlier version, without digests", false, Stop::earlier_version, 65536, 130},
      // What an attempt that ended in order left is taken as it
      // is: nothing of it is read back (a page the disk loses
      // after that is the disk's).
      {"an end in order, nothing read back", true, Stop::in_order, 65536, 130}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bfs::path& folder : {downloads(), base / "work"}) {
      bfs::remove_all(folder);
      bfs::create_directories(folder);
    }
    std::uint64_t recorded = 0;
    const auto asked = cut_and_resume(
        base, "big.bin", c.cut,
        [&](std::uint64_t r) {
          recorded = r;
          ASSERT_GT(recorded, piece + 8192);
          if (c.lose_a_page) {
            std::fstream out((downloads() / ".big.bin.part").string(),
                             std::ios::binary | std::ios::in | std::ios::out);
            out.seekp(static_cast<std::streamoff>(piece + 4096));
            out << std::string(4096, '\0');
          }
          if (c.stop == Stop::killed) forget_the_end_in_order(record());
          if (c.stop == Stop::earlier_version) {
            // One document, as versions before the journal wrote it, and
            // before digests and partial names.
            const nlohmann::json file = {{"id", 0},
                                         {"path", "big.bin"},
                                         {"size", bytes.size()},
                                         {"local", {"big.bin"}},
                                         {"progress", recorded},
                                         {"placed", false}};
            const nlohmann::json text = {
                {"root", downloads().string()}, {"total", bytes.size()}, {"files", {file}}};
            bfs::remove(record().string() + ".journal");
            std::ofstream(record().string(), std::ios::binary | std::ios::trunc) << text.dump();
          }
        },
        c.block);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(*std::min_element(asked.begin(), asked.end()),
              c.lose_a_page && c.stop == Stop::killed ? piece : recorded);
    if (c.stop != Stop::in_order) {
      EXPECT_TRUE(read_file(downloads() / "big.bin") == bytes);
    }
  }
}

// What the record costs per file stays flat as the folder grows: a round,
// and the save before a new folder is made, write the lines of the files
// that changed, not every file again.
TEST_F(ReceptionTest, TheRecordCostsTheSamePerFileWhateverCameBefore) {
  std::vector<double> per_file;
  for (const int count : {100, 1000}) {
    const bfs::path folder = base / "in" / ("F" + std::to_string(count));
    for (int i = 0; i < count; ++i)
      write_file(folder / ("d" + std::to_string(i / 10)) / ("f" + std::to_string(i)),
                 std::string(100, 'x'));
    std::uint64_t bytes = 0;
    run_coroutine([&] {
      auto files = source({folder});
      Link link(*files);
      Reception reception(record(), Reception::Settings{});
      reception.receive(link.remote, downloads().string(), engine_test::opening_keys(transaction));
      bytes = reception.record_bytes();
    });
    EXPECT_EQ(tree(downloads() / folder.filename()).size(), static_cast<std::size_t>(count));
    per_file.push_back(static_cast<double>(bytes) / count);
  }
  EXPECT_LT(per_file[1], 2 * per_file[0])
      << per_file[0] << " bytes per file of 100, " << per_file[1] << " of 1000";
}

// A sender's file that changes after it was added, before the first block
// or between two blocks, ends the transfer with the sender's text, and no
// file arrives: never one of both versions' bytes.
TEST_F(ReceptionTest, AChangedSenderFileEndsTheTransferWithItsMessageOnly) {
  constexpr std::uint64_t block = 65536;
  const std::string first = random_bytes(300'000, 5);
  const std::string second = random_bytes(300'000, 6);
  const struct {
    const char* what;
    std::function<void(const bfs::path&)> change;
    // The change comes after the first block was handed out.
    bool during;
  } rows[] = {
      {"nothing changed", {}, false},
      {"a byte more", [](const bfs::path& p) { write_file(p, random_bytes(300'001, 7)); }, false},
      {"rewritten in place, its times put back",
       [&](const bfs::path& p) { engine_test::rewrite_keeping_times(p, second); }, false},
      {"rewritten in place during the send, its times put back",
       [&](const bfs::path& p) { engine_test::rewrite_keeping_times(p, second); }, true},
      {"replaced by a file of the same size and times",
       [&](const bfs::path& p) { engine_test::replace_keeping_times(p, second); }, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const bfs::path file = base / "in" / "f.bin";
    write_file(file, first);
    bfs::remove_all(downloads());
    bfs::create_directories(downloads());
    bfs::remove(record());
    bfs::remove(base / "work" / "source.json");
    run_coroutine([&] {
      auto files = source({file});
      if (row.change && !row.during) row.change(file);
      Link link(*files);
      // Between the first block and the second, on the sender's disk.
      struct Between : engine_test::ForwardingSource {
        using ForwardingSource::ForwardingSource;
        engine::machine::SealedBlock read_sealed(std::uint32_t f, std::uint64_t o, std::uint64_t s,
                                                 std::uint64_t r) override {
          if (o > 0 && change) std::exchange(change, {})();
          return inner.read_sealed(f, o, s, r);
        }
        std::function<void()> change;
      } between(link.remote);
      if (row.change && row.during) between.change = [&] { row.change(file); };
      Reception reception(record(), Reception::Settings{1, block});
      try {
        reception.receive(between, downloads().string(), engine_test::opening_keys(transaction));
        EXPECT_FALSE(row.change) << "received a changed file";
      } catch (const net::ProtocolError& e) {
        const std::string text = e.what();
        EXPECT_TRUE(row.change) << text;
        EXPECT_NE(text.find("file changed since it was added"), std::string::npos) << text;
        EXPECT_EQ(text.find(base.string()), std::string::npos) << text;
      }
    });
    if (row.change)
      EXPECT_FALSE(bfs::exists(downloads() / "f.bin"));
    else
      EXPECT_TRUE(read_file(downloads() / "f.bin") == first);
  }
}

}  // namespace
