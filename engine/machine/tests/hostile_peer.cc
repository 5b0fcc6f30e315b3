// A scripted sending peer that names files outside the destination or
// sends blocks that do not fit, and the procedures each sender version is
// called with.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "crypto/key_pair.hh"
#include "crypto/raw_form.hh"
#include "engine/machine/download_pipeline.hh"
#include "engine/machine/received_names.hh"
#include "net/peer_procedures.hh"
#include "net/tests/mux_pair.hh"
#include "sched/tests/helpers.hh"
#include "sched/thread.hh"

namespace {

namespace bfs = boost::filesystem;
using engine::transfer::BadBlock;
using engine::transfer::FileList;
using engine::transfer::Reception;
using engine::transfer::UnsafeName;
using sched::testing::run_coroutine;

// The pair is made on the first call and kept for the whole process. The scripted senders seal the
// content key with its public half and open_key opens it with the private half, so both sides have
// to come from this one object.
const crypto::KeyPair& keys() {
  static const crypto::KeyPair pair = crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024);
  return pair;
}
// The one symmetric key of all transfers here. The senders encrypt their blocks with it and also
// hand it over sealed, so it has to stay the same object between the two uses, or the receiver
// would decrypt with a key that fits no block.
const crypto::SecretKey& content_key() {
  static const crypto::SecretKey key = crypto::SecretKey::generate(
      crypto::CipherAlgorithm::aes_256_cbc, 256, crypto::DigestAlgorithm::sha256);
  return key;
}
// Passed to Reception::receive as the receiver's way to open the sealed key. It undoes what the
// transfer_key answers do: encrypt the raw form of content_key() with the public key.
crypto::SecretKey open_key(const crypto::Bytes& sealed) {
  return keys().private_key().decrypt_object<crypto::SecretKey>(sealed);
}

// Every entry below `root` (links included), by relative path.
std::vector<std::string> entries(const bfs::path& root) {
  std::vector<std::string> out;
  for (bfs::recursive_directory_iterator it(root), end; it != end; ++it)
    out.push_back(it->path().lexically_relative(root).generic_string());
  // A directory iterator gives no fixed order, so the list is sorted to make comparisons
  // repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// One misbehaving sender: the file list it announces, the total it claims and the reply it gives
// to each block read.
struct Script {
  const char* name;
  FileList files;
  // Kept apart from the sizes in `files` so that a script can make the two disagree: the "sizes"
  // row lists 10 bytes and claims 11.
  std::uint64_t total;
  // Plain bytes the peer answers a block read with (empty: the bytes asked).
  std::string block;
  // Which refusal is expected: true for UnsafeName, raised over the announced list, false for
  // BadBlock, raised over the data.
  bool names_refused;
};

TEST(HostilePeer, IsRefusedWithNothingWrittenOutsideTheDestination) {
  const std::string ten(10, 'a');
  // Rows with a bad name answer with a block of the announced size, so the name is the only thing
  // to refuse. The NUL row passes the length 5, since a string built from the bare literal would
  // end at "F/x". In the last row the reply has 262'154 bytes, fewer than the file's 300'000, so
  // comparing one reply with the file size alone does not reveal it.
  const Script scripts[] = {
      {"parent", {{"../x", 10}}, 10, ten, true},
      {"nested parent", {{"F/../../x", 10}}, 10, ten, true},
      {"absolute", {{"/etc/x", 10}}, 10, ten, true},
      {"empty component", {{"F//x", 10}}, 10, ten, true},
      {"dot", {{"./x", 10}}, 10, ten, true},
      {"control character", {{"F/\x01x", 10}}, 10, ten, true},
      {"NUL", {{std::string("F/x\0y", 5), 10}}, 10, ten, true},
      {"duplicate", {{"F/x", 5}, {"F/x", 5}}, 10, std::string(5, 'a'), true},
      {"file and folder", {{"F", 5}, {"F/x", 5}}, 10, std::string(5, 'a'), true},
      {"sizes", {{"x", 10}}, 11, ten, true},
      {"empty", {{"", 10}}, 10, ten, true},
      {"oversized block", {{"x", 10}}, 10, std::string(11, 'a'), false},
      {"short block", {{"x", 10}}, 10, std::string(9, 'a'), false},
      {"block past the end", {{"x", 300'000}}, 300'000, std::string(262'144 + 10, 'a'), false},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    const bfs::path base = bfs::temp_directory_path() / bfs::unique_path("hostile-%%%%%%%%");
    // Two levels below `base`, so a name that climbs out still lands where the test looks: "../x"
    // would become home/x, which the listing of home shows as "x".
    const bfs::path downloads = base / "home" / "downloads";
    bfs::create_directories(downloads);
    bfs::create_directories(base / "etc");
    run_coroutine([&] {
      net_test::MuxPair pair;
      net::PeerProcedures peer(*pair.left);
      net::PeerProcedures here(*pair.right);
      // A version from 0.9.25 on is asked for file_set and read_block_v3, as the version table at
      // the end of the file shows, so these handlers are enough.
      peer.version.set_handler([] { return vimo::Version(0, 9, 40); });
      peer.file_set.set_handler([&] {
        return engine::transfer::FileSetInfo{script.files.size(), script.total, script.files};
      });
      peer.transfer_key.set_handler(
          [] { return keys().public_key().encrypt(crypto::raw_form(content_key())); });
      peer.read_block_v3.set_handler(
          [&](std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t) {
            // The block is encrypted with the real key, so it decrypts properly and a wrong length
            // is left as the reason to refuse it. The four arguments are ignored: each read gets
            // the same reply.
            return content_key().encrypt_object(crypto::Bytes(script.block));
          });
      peer.finish.set_handler([] {});
      // The peer answers from its own coroutine, which has to exist before receive() makes its
      // first call and waits for the reply.
      sched::Thread serving("serve", [&] { peer.table.run(); });
      engine::transfer::RemoteBlockSource remote(here);
      Reception reception(base / "record.json", Reception::Settings{});
      try {
        reception.receive(remote, downloads.string(), open_key);
        // A non-fatal failure, so control still reaches terminate_now below; a fatal one would
        // return from the lambda and skip it.
        ADD_FAILURE() << "received";
      } catch (const UnsafeName& e) {
        EXPECT_TRUE(script.names_refused) << e.what();
      } catch (const BadBlock& e) {
        EXPECT_FALSE(script.names_refused) << e.what();
      }
      // The serving coroutine uses `peer` by reference, so it is ended before that local goes
      // away.
      serving.terminate_now();
    });
    EXPECT_EQ(entries(base / "etc"), std::vector<std::string>{});
    for (const auto& e : entries(base / "home"))
      EXPECT_TRUE(e == "downloads" || e.rfind("downloads/", 0) == 0) << e;
    for (const auto& e : entries(downloads))
      EXPECT_EQ(e.rfind(".", 0), 0u) << "only partial files may stay: " << e;
    bfs::remove_all(base);
  }
}

TEST(ReceivedNames, APlantedLinkIsNeverFollowed) {
  const bfs::path base = bfs::temp_directory_path() / bfs::unique_path("names-%%%%%%%%");
  bfs::create_directories(base / "downloads" / "F");
  bfs::create_directories(base / "elsewhere");
  // A link in the middle of a path. Following it would put F/sub/x into elsewhere.
  bfs::create_symlink(base / "elsewhere", base / "downloads" / "F" / "sub");
  engine::transfer::ConfinedFolder folder((base / "downloads").string());
  EXPECT_THROW(folder.open_file({"F", "sub", "x"}, true), vimo::Error);
  EXPECT_TRUE(folder.exists({"F", "sub"}));
  // A link as the last component, whose target does not exist. An open that followed it and
  // created the file would leave elsewhere/y behind, which the is_empty check would notice.
  bfs::create_symlink(base / "elsewhere" / "y", base / "downloads" / "y");
  EXPECT_THROW(folder.open_file({"y"}, true), vimo::Error);
  EXPECT_TRUE(bfs::is_empty(base / "elsewhere"));
  bfs::remove_all(base);
}

// A sender of one version that answers in-process and notes its calls.
struct Recorder : engine::transfer::BlockSource {
  explicit Recorder(vimo::Version v) : v(v) {}
  // The comma operator runs note() first and then yields the value; the other overrides use the
  // same form.
  vimo::Version version() override { return note("version"), v; }
  std::uint64_t file_count() override { return note("file_count"), files.size(); }
  // The sum of the two file sizes, 3 and 4. A different total would resemble the "sizes" script
  // above, which is refused.
  std::uint64_t total_size() override { return note("total_size"), 7; }
  std::uint64_t file_size(std::uint32_t i) override { return note("file_size"), files[i].second; }
  std::string file_path(std::uint32_t i) override { return note("file_path"), files[i].first; }
  FileList file_list() override { return note("file_list"), files; }
  engine::transfer::FileSetInfo file_set() override {
    return note("file_set"), engine::transfer::FileSetInfo{files.size(), 7, files};
  }
  // Answers with the whole file whatever range was asked. The files are so small that one read
  // covers each, hence two read calls in every accepted row of the table.
  crypto::Bytes block(std::uint32_t i) {
    return content_key().encrypt_object(crypto::Bytes(std::string(files[i].second, 'b')));
  }
  crypto::Bytes read_block_v1(std::uint32_t i, std::uint64_t, std::uint64_t) override {
    return note("read_block_v1"), block(i);
  }
  crypto::Bytes read_block_v2(std::uint32_t i, std::uint64_t, std::uint64_t) override {
    return note("read_block_v2"), block(i);
  }
  crypto::Bytes read_block_v3(std::uint32_t i, std::uint64_t, std::uint64_t,
                              std::uint64_t) override {
    return note("read_block_v3"), block(i);
  }
  void report_progress(std::uint64_t) override { note("report_progress"); }
  crypto::Bytes transfer_key() override {
    return note("transfer_key"), keys().public_key().encrypt(crypto::raw_form(content_key()));
  }
  void finish() override { note("finish"); }
  // Joins the calls with single spaces and none in front: "version", then "version file_count".
  // The expected strings depend on this exact form.
  void note(const char* call) { calls += (calls.empty() ? "" : " ") + std::string(call); }

  vimo::Version v;
  FileList files{{"a", 3}, {"b", 4}};
  std::string calls;
};

TEST(PeerProtocol, TheCallsEachSenderVersionIsMade) {
  // Neighbouring rows bracket the changes in the protocol. 0.8.6 ends with two report_progress
  // calls and 0.8.7 with one finish; 0.9.24 is asked for count, list and total one by one, and
  // 0.9.25 gets a single file_set instead.
  const struct {
    vimo::Version version;
    const char* calls;
  } cases[] = {
      {{0, 7, 0}, "version"},
      {{0, 8, 2}, "version"},
      {{0, 8, 3},
       "version file_count file_path file_size file_path file_size total_size transfer_key "
       "read_block_v2 read_block_v2 report_progress report_progress"},
      {{0, 8, 6},
       "version file_count file_path file_size file_path file_size total_size transfer_key "
       "read_block_v2 read_block_v2 report_progress report_progress"},
      {{0, 8, 7},
       "version file_count file_path file_size file_path file_size total_size transfer_key "
       "read_block_v2 read_block_v2 finish"},
      {{0, 8, 9},
       "version file_count file_list total_size transfer_key read_block_v3 read_block_v3 finish"},
      {{0, 9, 24},
       "version file_count file_list total_size transfer_key read_block_v3 read_block_v3 finish"},
      {{0, 9, 25}, "version file_set transfer_key read_block_v3 read_block_v3 finish"},
      {{0, 9, 40}, "version file_set transfer_key read_block_v3 read_block_v3 finish"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vimo::format_string("%s", c.version));
    const bfs::path base = bfs::temp_directory_path() / bfs::unique_path("versions-%%%%%%%%");
    run_coroutine([&] {
      Recorder sender(c.version);
      Reception reception(base / "record.json", Reception::Settings{1, 262'144});
      // True for 0.7.0 and 0.8.2, the two rows whose expected calls stop at "version".
      const bool refused = c.version < vimo::Version(0, 8, 3);
      try {
        reception.receive(sender, (base / "downloads").string(), open_key);
        EXPECT_FALSE(refused);
      } catch (const vimo::Error& e) {
        EXPECT_TRUE(refused) << e.what();
        EXPECT_NE(std::string(e.what()).find("update"), std::string::npos) << e.what();
      }
      // Checked after either outcome, so it also shows that a refused sender was asked nothing
      // beyond its version.
      EXPECT_EQ(sender.calls, c.calls);
    });
    bfs::remove_all(base);
  }
}

}  // namespace
