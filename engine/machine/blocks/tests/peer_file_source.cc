// The sending file source across a restart: what its snapshot keeps of each
// file is what a changed file is told by, a snapshot of an older version,
// which kept less, still serves with what it kept, and what a save writes
// follows the files that changed. Its file set, answered and digested from
// its entries, is the one its FileSetInfo gives.
#include "engine/machine/blocks/peer_file_source.hh"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include "crypto/identity/key_pair.hh"
#include "crypto/raw_form.hh"
#include "engine/machine/blocks/sealed_blocks.hh"
#include "engine/machine/blocks/tests/file_changes.hh"
#include "engine/machine/reception/tests/test_keys.hh"
#include "net/procedures/procedure.hh"
#include "sched/tests/helpers.hh"
#include "vimo/bytes/base64.hh"

namespace {

using engine_test::Device;
using engine_test::device_keys;

namespace bfs = boost::filesystem;
using engine::machine::FileSource;
using json = nlohmann::json;
using sched::testing::run_coroutine;

void write_file(const bfs::path& path, const std::string& bytes) {
  bfs::create_directories(path.parent_path());
  std::ofstream(path.string(), std::ios::binary | std::ios::trunc) << bytes;
}

/// The content key a source hands its peer, in its raw form.
crypto::Bytes handed_key(FileSource& source) {
  if (!source.has_peer_key()) source.set_peer_key(device_keys(Device::receiver).public_key());
  return crypto::raw_form(device_keys(Device::receiver)
                              .private_key()
                              .decrypt_object<crypto::SecretKey>(source.encrypted_key()));
}

/// A snapshot of the older form (one document) of `files`, its key a new
/// one sealed for the own key pair.
json older_snapshot(const json& files) {
  const crypto::SecretKey key = crypto::SecretKey::generate(crypto::CipherAlgorithm::aes_256_cbc,
                                                            2048, crypto::DigestAlgorithm::sha256);
  const crypto::Bytes sealed =
      device_keys(Device::sender).public_key().encrypt(crypto::raw_form(key));
  return {{"key", vimo::base64::encode(sealed.buffer()).string()}, {"files", files}};
}

class FileSourceRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    base = bfs::temp_directory_path() / bfs::unique_path("file-source-%%%%%%%%");
    bfs::create_directories(base / "work");
  }
  void TearDown() override { bfs::remove_all(base); }
  bfs::path snapshot() const { return base / "work" / "source.json"; }
  bfs::path base;
};

TEST_F(FileSourceRecord, ASnapshotOfTheOlderFormResumesWithItsFilesProgressAndKey) {
  // One document, as the versions before the journal wrote it (the
  // oldest without the counts of what was handed out and stored).
  const crypto::SecretKey key = crypto::SecretKey::generate(crypto::CipherAlgorithm::aes_256_cbc,
                                                            2048, crypto::DigestAlgorithm::sha256);
  const crypto::Bytes sealed =
      device_keys(Device::sender).public_key().encrypt(crypto::raw_form(key));
  const json document = {{"key", vimo::base64::encode(sealed.buffer()).string()},
                         {"files",
                          {{{"root", "/home/a"},
                            {"relative", "F/one"},
                            {"size", 100},
                            {"modified", 7},
                            {"progress", 40},
                            {"sent", 60},
                            {"stored", 20}},
                           {{"root", "/home/b"},
                            {"relative", "F/two"},
                            {"size", 50},
                            {"modified", 8},
                            {"progress", 0}}}}};
  write_file(snapshot(), document.dump());
  std::vector<engine::machine::SentFile> entries;
  {
    FileSource source(device_keys(Device::sender), snapshot());
    ASSERT_EQ(source.file_count(), 2u);
    EXPECT_EQ(source.total_size(), 150u);
    EXPECT_EQ(source.transferred(), 40u);
    EXPECT_EQ(source.entries()[0].sent, 60u);
    EXPECT_EQ(source.entries()[0].stored, 20u);
    EXPECT_EQ(source.entries()[1].sent, 0u);
    EXPECT_EQ(source.root_of(source.entries()[0]), "/home/a");
    EXPECT_EQ(source.root_of(source.entries()[1]), "/home/b");
    EXPECT_TRUE(handed_key(source) == crypto::raw_form(key));
    // Saved again in the journal's form, and read back the same.
    source.mark_stored(1, 10);
    run_coroutine([&] { source.save(); });
    entries = source.entries();
  }
  EXPECT_NE(std::ifstream(snapshot().string()).peek(), '{');
  FileSource again(device_keys(Device::sender), snapshot());
  ASSERT_EQ(again.file_count(), 2u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(again.relative_path(static_cast<std::uint32_t>(i)), i ? "F/two" : "F/one");
    EXPECT_EQ(again.root_of(again.entries()[i]), i ? "/home/b" : "/home/a");
    EXPECT_EQ(again.entries()[i].progress, entries[i].progress);
    EXPECT_EQ(again.entries()[i].stored, entries[i].stored);
  }
  EXPECT_EQ(again.entries()[0].stored, 100u);
  EXPECT_EQ(again.entries()[1].stored, 10u);
  EXPECT_TRUE(handed_key(again) == crypto::raw_form(key));
}

TEST_F(FileSourceRecord, WhatASaveWritesFollowsTheFilesItChanged) {
  // A folder goes out file by file, a save after every few: the bytes the
  // saves write stay flat from the first files to the last, where writing
  // the whole list at every save grows with the files before.
  constexpr int count = 3000;
  constexpr int per_save = 10;
  for (int i = 0; i < count; ++i)
    write_file(base / "in" / "F" / ("f" + std::to_string(i)), std::string(10, 'x'));
  std::vector<std::uint64_t> per_thousand;
  {
    FileSource source(device_keys(Device::sender), snapshot());
    source.add_path((base / "in" / "F").string());
    ASSERT_EQ(source.file_count(), static_cast<std::uint64_t>(count));
    run_coroutine([&] {
      source.save();
      std::uint64_t mark = source.snapshot_bytes();
      for (int i = per_save; i <= count; i += per_save) {
        source.mark_stored(static_cast<std::uint32_t>(i), 0);
        source.save();
        if (i % 1000 == 0) {
          per_thousand.push_back(source.snapshot_bytes() - mark);
          mark = source.snapshot_bytes();
        }
      }
    });
  }
  ASSERT_EQ(per_thousand.size(), 3u);
  EXPECT_LT(per_thousand[2], 3 * per_thousand[0])
      << per_thousand[0] << " bytes for the first thousand, " << per_thousand[2] << " for the last";
  FileSource again(device_keys(Device::sender), snapshot());
  ASSERT_EQ(again.file_count(), static_cast<std::uint64_t>(count));
  for (const auto& f : again.entries()) EXPECT_EQ(f.stored, f.size) << again.relative_of(f);
}

/// The result bytes of a raw answer, after its success marker.
std::string result_of(const net::RawResult& answer) {
  EXPECT_EQ(answer.offset, 1u);
  EXPECT_EQ(answer.packet.data()[0], net::answer_success);
  return std::string(reinterpret_cast<const char*>(answer.packet.data()) + answer.offset,
                     answer.packet.size() - answer.offset);
}

TEST_F(FileSourceRecord, ItsFileSetIsAnsweredAndDigestedAsItsFileSetInfoWritten) {
  // Names short and long (kept in and out of the string's own room),
  // folders nested and shared, a file at the top of the chosen folder.
  const std::vector<std::string> names = {
      "top.txt", "a/b", "a/b2", "a/deeper/and/deeper/" + std::string(40, 'n'), "é/ü/x", "z/"};
  run_coroutine([&] {
    FileSource source(device_keys(Device::sender), snapshot());
    for (std::size_t i = 0; i < names.size(); ++i)
      write_file(base / "in" / "chosen" / names[i] / "f", std::string(i * 3, 'x'));
    source.add_path((base / "in" / "chosen").string());
    source.add_path((base / "in" / "chosen" / "a" / "b" / "f").string());
    ASSERT_EQ(source.file_count(), names.size() + 1);
    const engine::machine::FileSetInfo info = source.info();
    EXPECT_EQ(result_of(source.file_set_answer()), crypto::raw_form(info).string());
    EXPECT_EQ(result_of(source.file_list_answer()), crypto::raw_form(source.files()).string());
    EXPECT_EQ(source.files_digest().string(), engine::machine::file_set_digest(info).string());
  });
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
      std::vector<engine::machine::SentFile> kept;
      std::vector<std::string> roots, relatives;
      {
        FileSource before(device_keys(Device::sender), snapshot);
        before.add_path(file.string());
        before.save();
        kept = before.entries();
        for (const auto& f : kept) {
          roots.push_back(before.root_of(f));
          relatives.push_back(before.relative_of(f));
        }
      }
      if (row.older) {
        // One document, as versions before the journal wrote it.
        json files = json::array();
        for (std::size_t i = 0; i < kept.size(); ++i) {
          const auto& f = kept[i];
          files.push_back({{"root", roots[i]},
                           {"relative", relatives[i]},
                           {"size", f.size},
                           {"modified", f.modified},
                           {"progress", f.progress}});
        }
        bfs::remove(snapshot.string() + ".journal");
        std::ofstream(snapshot.string(), std::ios::trunc) << older_snapshot(files).dump();
      }
      if (row.change) row.change(file);
      FileSource after(device_keys(Device::sender), snapshot);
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
