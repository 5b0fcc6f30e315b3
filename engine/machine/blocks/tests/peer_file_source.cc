// The sending file source across a restart: what its snapshot keeps of each
// file is what a changed file is told by, and a snapshot of an older
// version, which kept less, still serves with what it kept.
#include "engine/machine/blocks/peer_file_source.hh"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include "crypto/identity/key_pair.hh"
#include "engine/machine/blocks/tests/file_changes.hh"
#include "sched/tests/helpers.hh"

namespace {

namespace bfs = boost::filesystem;
using engine::machine::FileSource;
using sched::testing::run_coroutine;

const crypto::KeyPair& own_keys() {
  static const crypto::KeyPair pair = crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024);
  return pair;
}

std::string text_of(const bfs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileSource, AFileChangedWhileTheSourceWasDownIsToldByWhatItsSnapshotKept) {
  const std::string first(100'000, 'a'), second(100'000, 'b');
  const struct {
    const char* what;
    // The snapshot as an older version wrote it: without the status change
    // time and the inode.
    bool older;
    std::function<void(const bfs::path&)> change;
    bool refused;
  } rows[] = {
      {"unchanged", false, {}, false},
      {"rewritten in place, its times put back", false,
       [&](const bfs::path& p) { engine_test::rewrite_keeping_times(p, second); }, true},
      {"replaced by a file of the same size and times", false,
       [&](const bfs::path& p) { engine_test::replace_keeping_times(p, second); }, true},
      {"unchanged, older snapshot", true, {}, false},
      {"a byte more, older snapshot", true,
       [&](const bfs::path& p) { std::ofstream(p.string(), std::ios::app) << 'c'; }, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const bfs::path base = bfs::temp_directory_path() / bfs::unique_path("source-%%%%%%%%");
    bfs::create_directories(base / "in");
    const bfs::path file = base / "in" / "f.bin";
    const bfs::path snapshot = base / "source.json";
    std::ofstream(file.string(), std::ios::binary) << first;
    run_coroutine([&] {
      {
        FileSource before(own_keys(), snapshot);
        before.add_path(file.string());
        before.save();
      }
      if (row.older) {
        nlohmann::json record = nlohmann::json::parse(text_of(snapshot));
        for (auto& entry : record.at("files")) {
          ASSERT_TRUE(entry.contains("changed") && entry.contains("inode"));
          entry.erase("changed");
          entry.erase("inode");
        }
        std::ofstream(snapshot.string(), std::ios::trunc) << record.dump();
      }
      if (row.change) row.change(file);
      FileSource after(own_keys(), snapshot);
      ASSERT_EQ(after.file_count(), 1u);
      EXPECT_EQ(after.entries()[0].changed == 0, row.older);
      try {
        const crypto::Bytes block = after.read_encrypted(0, 0, 65536);
        EXPECT_FALSE(row.refused) << "a changed file was read";
        EXPECT_GT(block.size(), 65536u);
      } catch (const engine::machine::SourceFileError& e) {
        EXPECT_TRUE(row.refused) << e.what();
        EXPECT_NE(std::string(e.what()).find("file changed since it was added"), std::string::npos)
            << e.what();
      }
    });
    bfs::remove_all(base);
  }
}

}  // namespace
