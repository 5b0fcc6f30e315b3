// A scripted sending peer that names files outside the destination, sends
// blocks that do not fit, announces what was not accepted or stops
// answering; a receiving peer that calls nothing or claims more than it
// got; and the procedures each sender version is called with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "crypto/identity/key_pair.hh"
#include "crypto/raw_form.hh"
#include "engine/machine/blocks/peer_file_source.hh"
#include "engine/machine/blocks/sealed_blocks.hh"
#include "engine/machine/reception/peer_block_source.hh"
#include "engine/machine/reception/received_names.hh"
#include "engine/machine/reception/reception.hh"
#include "engine/machine/reception/tests/test_keys.hh"
#include "net/framing/frame_error.hh"
#include "net/procedures/peer_procedures.hh"
#include "net/tests/mux_pair.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/scope.hh"
#include "sched/tests/helpers.hh"

namespace {

using engine_test::Device;
using engine_test::device_keys;

namespace bfs = boost::filesystem;
using engine::machine::BadBlock;
using engine::machine::FileList;
using engine::machine::Reception;
using engine::machine::UnsafeName;
using sched::testing::run_coroutine;

// The static is made once, on the first call, so the key that transfer_key hands out and the key
// that blocks are encrypted under are the same for the whole process. A fresh key per call would
// make every block undecipherable, and the rows below would fail on decryption instead of on the
// property they test.
const crypto::SecretKey& content_key() {
  static const crypto::SecretKey key = crypto::SecretKey::generate(
      crypto::CipherAlgorithm::aes_256_cbc, 256, crypto::DigestAlgorithm::sha256);
  return key;
}
// Both ends must use the same value: opening_keys gets it on the receiving side, and the sending
// side signs it in a key statement or passes it to FileSource::install.
constexpr const char* transaction = "tx-hostile";

// Every entry below `root` (links included), by relative path.
std::vector<std::string> entries(const bfs::path& root) {
  std::vector<std::string> out;
  // The iterator's default is to list a link to a folder without walking into it, so a planted
  // link shows up as one entry and what it points to is not counted as lying below `root`.
  for (bfs::recursive_directory_iterator it(root), end; it != end; ++it)
    out.push_back(it->path().lexically_relative(root).generic_string());
  // Directory order is unspecified; sorting keeps results and failure messages the same from run
  // to run.
  std::sort(out.begin(), out.end());
  return out;
}

// What the reception makes of a script.
enum class Outcome {
  // The names refused before anything is written.
  names,
  // A block or a file list that does not fit what was asked, announced or
  // accepted.
  block,
  // No room on this device's disk for what is announced.
  room,
};

struct Script {
  const char* name;
  // Names with sizes, sent exactly as written here; nothing on the peer's side checks them.
  FileList files;
  // Announced apart from the sizes in `files`, so that a row can make the two disagree: "sizes"
  // lists one file of 10 bytes and announces 11.
  std::uint64_t total;
  // Plain bytes the peer answers a block read with (empty: the bytes asked).
  std::string block;
  Outcome outcome;
  // What the person accepted, when the record says.
  boost::optional<engine::machine::Offer> offer = boost::none;
};

// Each row plays one script to a fresh reception over a loopback pair. Receiving must throw, the
// exception's type must match the row's outcome, and the disk is then searched for anything
// outside the destination or under a final name.
TEST(HostilePeer, IsRefusedWithNothingWrittenOutsideTheDestination) {
  const std::string ten(10, 'a');
  // 2^60 bytes is 1 EiB, more than the disk under test is expected to have free, yet far enough
  // below 2^64 that adding sizes does not wrap to a small number.
  const std::uint64_t huge = 1ull << 60;
  // Some rows depend on details. The NUL name needs its explicit length 5, or it would end at
  // "F/x" and be valid. The "between" rows put harmless names amid the clashing ones, so comparing
  // neighbours is not enough: '-' sorts before '/', which leaves "F/G-x" between "F/G" and
  // "F/G/H/x" even in byte order. A block of 262'154 bytes would fit the 300'000-byte file at
  // offset 0, so the file's size alone does not rule it out. "x/a" and "x/b" lie inside the
  // accepted "x", but their 20 bytes exceed the accepted 10.
  const Script scripts[] = {
      {"parent", {{"../x", 10}}, 10, ten, Outcome::names},
      {"nested parent", {{"F/../../x", 10}}, 10, ten, Outcome::names},
      {"absolute", {{"/etc/x", 10}}, 10, ten, Outcome::names},
      {"empty component", {{"F//x", 10}}, 10, ten, Outcome::names},
      {"dot", {{"./x", 10}}, 10, ten, Outcome::names},
      {"NUL", {{std::string("F/x\0y", 5), 10}}, 10, ten, Outcome::names},
      {"duplicate", {{"F/x", 5}, {"F/x", 5}}, 10, std::string(5, 'a'), Outcome::names},
      {"file and folder", {{"F", 5}, {"F/x", 5}}, 10, std::string(5, 'a'), Outcome::names},
      {"duplicate with names between",
       {{"F/x", 5}, {"F/x-y", 0}, {"F/x.z", 0}, {"F/x", 5}},
       10,
       std::string(5, 'a'),
       Outcome::names},
      {"file and folder with a name between",
       {{"F/G", 5}, {"F/G-x", 0}, {"F/G/H/x", 5}},
       10,
       std::string(5, 'a'),
       Outcome::names},
      {"sizes", {{"x", 10}}, 11, ten, Outcome::names},
      {"empty", {{"", 10}}, 10, ten, Outcome::names},
      {"oversized block", {{"x", 10}}, 10, std::string(11, 'a'), Outcome::block},
      {"short block", {{"x", 10}}, 10, std::string(9, 'a'), Outcome::block},
      {"block past the end",
       {{"x", 300'000}},
       300'000,
       std::string(262'144 + 10, 'a'),
       Outcome::block},
      {"a name not accepted",
       {{"y", 10}},
       10,
       ten,
       Outcome::block,
       engine::machine::Offer{{"x"}, 10}},
      {"more bytes than accepted",
       {{"x/a", 10}, {"x/b", 10}},
       20,
       ten,
       Outcome::block,
       engine::machine::Offer{{"x"}, 10}},
      {"more than the disk holds", {{"x", huge}}, huge, ten, Outcome::room},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    // The destination sits two levels down, so that "../x" and "F/../../x" would both land in
    // base/home, where the checks below look, and not in the shared temporary folder.
    const bfs::path base = bfs::temp_directory_path() / bfs::unique_path("hostile-%%%%%%%%");
    const bfs::path downloads = base / "home" / "downloads";
    bfs::create_directories(downloads);
    bfs::create_directories(base / "etc");
    run_coroutine([&] {
      net_test::MuxPair pair;
      net::PeerProcedures peer(*pair.left);
      net::PeerProcedures here(*pair.right);
      // A sender of this version is asked for the file set, the transfer key, version 3 blocks and
      // finish, as the table of the last test shows; the handlers below cover those calls.
      peer.version.set_handler([] { return vimo::Version(0, 9, 40); });
      peer.file_set.set_handler([&] {
        return engine::machine::FileSetInfo{script.files.size(), script.total, script.files};
      });
      // The key is honestly encrypted for the receiver, so that a refusal comes from the names,
      // sizes or blocks and not from a key that cannot be opened.
      peer.transfer_key.set_handler([] {
        return device_keys(Device::receiver).public_key().encrypt(crypto::raw_form(content_key()));
      });
      // File, offset and size are ignored and the same plain bytes go out each time. They are
      // properly encrypted, so only their length can be wrong: 11 or 9 bytes for a file of 10.
      peer.read_block_v3.set_handler(
          [&](std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t) {
            return content_key().encrypt_object(crypto::Bytes(script.block));
          });
      peer.finish.set_handler([] {});
      sched::Thread serving("serve", [&] { peer.table.run(); });
      engine::machine::RemoteBlockSource remote(here);
      Reception reception(base / "record.json", Reception::Settings{});
      try {
        reception.receive(remote, downloads.string(), engine_test::opening_keys(transaction),
                          script.offer);
        // Returning at all is the failure. Exceptions other than the three kinds below are not
        // caught here, so a broken connection cannot pass for a refusal.
        ADD_FAILURE() << "received";
      } catch (const UnsafeName& e) {
        EXPECT_EQ(script.outcome, Outcome::names) << e.what();
      } catch (const BadBlock& e) {
        EXPECT_EQ(script.outcome, Outcome::block) << e.what();
      } catch (const engine::machine::ReceiveFileError& e) {
        EXPECT_EQ(script.outcome, Outcome::room) << e.what();
        // ReceiveFileError alone does not prove the cause; the text tells a lack of room from
        // another failure to write.
        EXPECT_NE(std::string(e.what()).find("not enough room"), std::string::npos) << e.what();
      }
      // The serve loop goes on waiting for calls after the refusal. It has to end before `peer`
      // and `pair`, which it uses, go out of scope.
      serving.terminate_now();
    });
    EXPECT_EQ(entries(base / "etc"), std::vector<std::string>{});
    // Paths are relative to base/home, and rfind(text, 0) == 0 means "starts with text". A file
    // that climbed out by one level would show as "x" and fail.
    for (const auto& e : entries(base / "home"))
      EXPECT_TRUE(e == "downloads" || e.rfind("downloads/", 0) == 0) << e;
    // Only the first character of the whole path is tested: ".x.part" passes, while a finished "x"
    // or a newly made folder "F" fails.
    for (const auto& e : entries(downloads))
      EXPECT_EQ(e.rfind(".", 0), 0u) << "only partial files may stay: " << e;
    // Stricter than the rule above: too little room has to be noticed before even a partial file
    // is made.
    if (script.outcome == Outcome::room) {
      EXPECT_TRUE(entries(downloads).empty());
    }
    bfs::remove_all(base);
  }
}

// A sender that stops answering in the middle of a reception, and one that
// answers nothing after the connection is made: each call waits at most the
// call limit, then the connection is given up (a network error: the
// transfer connects anew), and what arrived stays recorded. A peer that is
// silent meets net::SilentPeer; one that keeps the connection busy with
// calls of its own (which this side answers) while it holds the version,
// the file set or a block meets net::UnansweredCall just as soon.
TEST(HostilePeer, ThatStopsAnsweringIsGivenUpAfterTheCallLimit) {
  // The call the peer never answers; those before it in the protocol are answered normally.
  enum Held { version, file_set, second_block };
  const struct {
    const char* what;
    Held held;
    bool chatter;
  } cases[] = {
      {"silent from the first call", version, false},
      {"silent after a block", second_block, false},
      {"busy, holding the version", version, true},
      {"busy, holding the file set", file_set, true},
      {"busy, holding a block", second_block, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool after_a_block = c.held == second_block;
    const bfs::path base = bfs::temp_directory_path() / bfs::unique_path("stalled-%%%%%%%%");
    bfs::create_directories(base / "downloads");
    run_coroutine([&] {
      net_test::MuxPair pair;
      net::PeerProcedures peer(*pair.left);
      net::PeerProcedures here(*pair.right);
      // One second keeps the test short. The 30 seconds further down are only a guard, so that a
      // reception that never gives up fails the test instead of hanging it.
      here.table.set_call_limit(std::chrono::seconds(1));
      // Nothing opens this barrier, so a handler that waits on it holds its call until its thread
      // is terminated. It is declared before `peers` and so outlives the threads that wait on it.
      sched::Barrier never("never");
      // At 65'536 bytes a block this file takes 16 blocks, so a second block is sure to be asked
      // for.
      const FileList files = {{"x", 1'000'000}};
      peer.version.set_handler([&] {
        if (c.held == version) never.wait();
        return vimo::Version(0, 9, 40);
      });
      peer.file_set.set_handler([&] {
        if (c.held == file_set) never.wait();
        return engine::machine::FileSetInfo{1, 1'000'000, files};
      });
      peer.transfer_key.set_handler([] {
        return device_keys(Device::receiver).public_key().encrypt(crypto::raw_form(content_key()));
      });
      int reads = 0;
      peer.read_block_v3.set_handler(
          [&](std::uint32_t, std::uint64_t offset, std::uint64_t size, std::uint64_t) {
            // The second block never comes.
            if (reads++ > 0) never.wait();
            // The one read that is answered starts at offset 0 and gets min(65'536, 1'000'000) =
            // 65'536 bytes, the amount received() is compared with below.
            return content_key().encrypt_object(
                crypto::Bytes(std::string(std::min<std::uint64_t>(size, 1'000'000 - offset), 'b')));
          });
      // Answers the peer's pings; without it the busy rows would have no calls that succeed.
      here.version.set_handler([] { return net::PeerProcedures::own_version(); });
      sched::Scope peers;
      // Run concurrently because a held handler does not return, and the peer has to stay able to
      // take part in other calls meanwhile.
      peers.run_background("serve", [&] { peer.table.run_concurrently(); });
      peers.run_background("serve here", [&] { here.table.run(); });
      // Raised only after a call has returned and the pause is over, so a value above zero proves
      // that this side answered the peer while its own call was held.
      int pings = 0;
      // A ping every 100 ms is about ten within the one-second call limit, so the connection is
      // not silent and only the unanswered call itself can end the wait.
      if (c.chatter)
        peers.run_background("ping", [&] {
          for (;; ++pings) {
            peer.version.call();
            sched::sleep(std::chrono::milliseconds(100));
          }
        });
      engine::machine::RemoteBlockSource remote(here);
      // With one reader the second block is asked for only after the first has been dealt with,
      // which makes the received count exact.
      Reception reception(base / "record.json", Reception::Settings{1, 65536});
      // Carries the exception out of the receiving thread, to be rethrown below where its type can
      // be told apart. Still null after the thread ended, it means the reception returned as if
      // complete.
      std::exception_ptr ended;
      sched::Thread receiving("receive", [&] {
        try {
          reception.receive(remote, (base / "downloads").string(),
                            engine_test::opening_keys(transaction));
        } catch (...) {
          ended = std::current_exception();
        }
      });
      if (!sched::wait_for(receiving, std::chrono::seconds(30))) {
        ADD_FAILURE() << "the reception still waits for the stalled peer";
        receiving.terminate_now();
      } else {
        ASSERT_TRUE(ended);
        try {
          std::rethrow_exception(ended);
        } catch (const net::SilentPeer& e) {
          EXPECT_FALSE(c.chatter) << e.what();
          EXPECT_NE(std::string(e.what()).find("sent nothing"), std::string::npos) << e.what();
        } catch (const net::UnansweredCall& e) {
          EXPECT_TRUE(c.chatter) << e.what();
          EXPECT_GT(pings, 0);
        } catch (const std::exception& e) {
          ADD_FAILURE() << "ended otherwise: " << e.what();
        }
        // 65'536 is the one answered block: it stays counted although the reception failed.
        if (after_a_block) {
          EXPECT_EQ(reception.received(), 65536u);
        }
      }
      // The ping loop and a held handler do not end by themselves.
      peers.terminate_now();
    });
    if (after_a_block) {
      EXPECT_TRUE(bfs::exists(base / "record.json"));
    }
    bfs::remove_all(base);
  }
}

// The sending side's serve loop, told to wait a limited time for the next
// call, gives up a receiver that calls nothing.
TEST(HostileReceiver, ThatCallsNothingIsGivenUpAfterTheServeLimit) {
  run_coroutine([&] {
    net_test::MuxPair pair;
    net::PeerProcedures sender(*pair.left);
    net::PeerProcedures receiver(*pair.right);
    // This limits the wait for the next incoming call, where the test above limits the wait for an
    // answer.
    sender.table.set_serve_limit(std::chrono::seconds(1));
    sender.version.set_handler([] { return vimo::Version(0, 9, 40); });
    std::exception_ptr ended;
    sched::Thread serving("serve", [&] {
      try {
        // One call, then silence.
        sender.table.run();
      } catch (...) {
        ended = std::current_exception();
      }
    });
    // This call has to succeed first: it shows that the loop was serving, so what ends it is the
    // silence afterwards.
    EXPECT_EQ(receiver.peer_version(), vimo::Version(0, 9, 40));
    if (!sched::wait_for(serving, std::chrono::seconds(30))) {
      ADD_FAILURE() << "the serve loop still waits for a call";
      serving.terminate_now();
      // After a forced stop there may be no exception to look at; returning avoids a second,
      // misleading failure.
      return;
    }
    ASSERT_TRUE(ended);
    EXPECT_THROW(std::rethrow_exception(ended), net::SilentPeer);
  });
}

// A receiver that asks for blocks and acknowledges more than it was given,
// or reports the end early, moves the sender's progress only as far as the
// blocks the sender handed out.
TEST(HostileReceiver, CannotMakeTheSenderShowMoreThanItSent) {
  const bfs::path base = bfs::temp_directory_path() / bfs::unique_path("inflate-%%%%%%%%");
  bfs::create_directories(base / "in");
  for (const char* name : {"a.bin", "b.bin"})
    std::ofstream((base / "in" / name).string(), std::ios::binary) << std::string(1 << 20, 'q');
  run_coroutine([&] {
    engine::machine::FileSource files(device_keys(Device::sender), base / "source.json");
    // The order of adding gives the file numbers: a.bin is 0 and b.bin is 1, the one the calls
    // below ask for.
    files.add_path((base / "in" / "a.bin").string());
    files.add_path((base / "in" / "b.bin").string());
    files.set_peer_key(device_keys(Device::receiver).public_key());
    net_test::MuxPair pair;
    net::PeerProcedures sender(*pair.left);
    net::PeerProcedures receiver(*pair.right);
    files.install(sender, transaction);
    sched::Thread serving("serve", [&] { sender.table.run(); });
    // Two files of 1 MiB, 2'097'152 bytes together.
    const std::uint64_t total = 2 << 20;
    // One block of the second file, claiming everything arrived.
    receiver.read_block_v3.call(1, 0, 65536, total);
    // The call claimed 2 MiB but only one block was handed out, so the claim must be cut to
    // 65'536. The check is an upper bound; counting less is allowed.
    EXPECT_LE(files.transferred(), 65536u);
    // "Everything before this block arrived" of a file never handed out.
    receiver.read_block_v2.call(1, 65536, 65536);
    // Version 2 carries no count of received bytes; asking at offset 65'536 implies what came
    // before. Two blocks have gone out by now, at most 131'072 bytes.
    EXPECT_LE(files.transferred(), 2 * 65536u);
    receiver.finish.call();
    EXPECT_LE(files.transferred(), 2 * 65536u);
    // 131'072 of 2'097'152 bytes is 0.0625; a sender that believed finish would show 1.
    EXPECT_LT(files.progress(), 0.1f);
    serving.terminate_now();
  });
  bfs::remove_all(base);
}

// Covers a link as a folder on the way and a link as the file itself. Either one, if followed,
// would create something in "elsewhere", which therefore has to stay empty.
TEST(ReceivedNames, APlantedLinkIsNeverFollowed) {
  const bfs::path base = bfs::temp_directory_path() / bfs::unique_path("names-%%%%%%%%");
  bfs::create_directories(base / "downloads" / "F");
  bfs::create_directories(base / "elsewhere");
  bfs::create_symlink(base / "elsewhere", base / "downloads" / "F" / "sub");
  engine::machine::ConfinedFolder folder((base / "downloads").string());
  EXPECT_THROW(folder.open_file({"F", "sub", "x"}, true), vimo::Error);
  // The link counts as a taken name, although opening through it is refused.
  EXPECT_TRUE(folder.exists({"F", "sub"}));
  // This link dangles: "elsewhere/y" does not exist, so an open that follows links and may create
  // files would make it there.
  bfs::create_symlink(base / "elsewhere" / "y", base / "downloads" / "y");
  EXPECT_THROW(folder.open_file({"y"}, true), vimo::Error);
  EXPECT_TRUE(bfs::is_empty(base / "elsewhere"));
  bfs::remove_all(base);
}

TEST(ReceivedNames, AFolderMovedOrReplacedAfterItWasOpenedIsWalkedToAnew) {
  const bfs::path base = bfs::temp_directory_path() / bfs::unique_path("names-%%%%%%%%");
  const bfs::path downloads = base / "downloads";
  bfs::create_directories(base / "elsewhere");
  // The download folder does not exist yet; only "elsewhere" was made. The descriptors open_file
  // returns belong to the caller, hence the close around each successful call.
  engine::machine::ConfinedFolder folder(downloads.string());
  ::close(folder.open_file({"F", "a"}, true));
  // Moved away and a link planted in its place: refused, not followed.
  bfs::rename(downloads / "F", downloads / "G");
  // Two wrong results are possible from here: walking by name alone would follow the link into
  // "elsewhere", and reusing the folder opened earlier would write into what is now "G".
  bfs::create_symlink(base / "elsewhere", downloads / "F");
  EXPECT_THROW(folder.open_file({"F", "b"}, true), vimo::Error);
  EXPECT_TRUE(bfs::is_empty(base / "elsewhere"));
  // Gone: made again where it was.
  bfs::remove(downloads / "F");
  ::close(folder.open_file({"F", "c"}, true));
  EXPECT_TRUE(bfs::is_regular_file(downloads / "F" / "c"));
  EXPECT_TRUE(bfs::is_regular_file(downloads / "G" / "a"));
  // The first file moved along with its folder, but the later one must not follow it there through
  // a descriptor kept from before.
  EXPECT_FALSE(bfs::exists(downloads / "G" / "c"));
  bfs::remove_all(base);
}

// A sender of one version that answers in-process and notes its calls.
struct Recorder : engine::machine::BlockSource {
  explicit Recorder(vimo::Version v) : v(v) {}
  // The comma operator notes the call first and then yields the value; the methods below use the
  // same form.
  vimo::Version version() override { return note("version"), v; }
  std::uint64_t file_count() override { return note("file_count"), files.size(); }
  // The sizes in `files` add up to this, 3 + 4; change them together, here and in the file set and
  // key statement.
  std::uint64_t total_size() override { return note("total_size"), 7; }
  std::uint64_t file_size(std::uint32_t i) override { return note("file_size"), files[i].second; }
  std::string file_path(std::uint32_t i) override { return note("file_path"), files[i].first; }
  FileList file_list() override { return note("file_list"), files; }
  engine::machine::FileSetInfo file_set() override {
    return note("file_set"), engine::machine::FileSetInfo{files.size(), 7, files};
  }
  // Offset and size are not needed: the test's blocks of 262'144 bytes are larger than either
  // file, so each file is a single block.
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
    return note("transfer_key"),
           device_keys(Device::receiver).public_key().encrypt(crypto::raw_form(content_key()));
  }
  // Signs the same count, total and list that file_set() answers with, along with the encrypted
  // key and the transaction, so the statement agrees with what the receiver was told.
  crypto::Bytes key_statement() override {
    note("key_statement");
    return engine::machine::sign_key_statement(
        device_keys(Device::sender).private_key(),
        device_keys(Device::receiver).public_key().encrypt(crypto::raw_form(content_key())),
        transaction, engine::machine::FileSetInfo{files.size(), 7, files});
  }
  engine::machine::SealedBlock read_sealed(std::uint32_t i, std::uint64_t offset, std::uint64_t,
                                           std::uint64_t) override {
    note("read_sealed");
    // The seal takes in file number and offset through block_context, which ties the block to its
    // place. The shared pointer goes into the result beside the raw pointer, so the bytes outlive
    // this call.
    auto sealed = std::make_shared<crypto::Bytes>(
        crypto::BlockKey(content_key())
            .seal(crypto::BytesView(std::string(files[i].second, 'b')),
                  crypto::BytesView(engine::machine::block_context(i, offset))));
    return engine::machine::SealedBlock{sealed, sealed->data(), sealed->size()};
  }
  void finish() override { note("finish"); }
  // Joins the names with single spaces and none in front, so that one string comparison checks
  // which calls were made, how often and in what order.
  void note(const char* call) { calls += (calls.empty() ? "" : " ") + std::string(call); }

  vimo::Version v;
  // Two files, so that calls made per file appear twice and stand out from those made once.
  FileList files{{"a", 3}, {"b", 4}};
  std::string calls;
};

TEST(PeerProtocol, TheCallsEachSenderVersionIsMade) {
  // Most rows stand on either side of a change. 0.8.2 is refused after its version, 0.8.3 is
  // served file by file. 0.8.7 gets finish where 0.8.6 gets progress reports. 0.8.9 is asked for
  // one list and version 3 blocks. 0.9.25 gives count, list and total in one call. 0.10.0 sends a
  // signed key statement and sealed blocks.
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
      {{0, 10, 0}, "version file_set key_statement read_sealed read_sealed finish"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vimo::format_string("%s", c.version));
    // Left unmade, so the reception has to create the download folder itself.
    const bfs::path base = bfs::temp_directory_path() / bfs::unique_path("versions-%%%%%%%%");
    run_coroutine([&] {
      Recorder sender(c.version);
      // One reader keeps the order of the block calls fixed; with several, the comparison of the
      // noted calls could vary from run to run.
      Reception reception(base / "record.json", Reception::Settings{1, 262'144});
      const bool refused = c.version < vimo::Version(0, 8, 3);
      try {
        reception.receive(sender, (base / "downloads").string(),
                          engine_test::opening_keys(transaction));
        EXPECT_FALSE(refused);
      } catch (const vimo::Error& e) {
        EXPECT_TRUE(refused) << e.what();
        // The refusal has to tell the person what to do, so its text must mention an update.
        EXPECT_NE(std::string(e.what()).find("update"), std::string::npos) << e.what();
      }
      // Checked for refused versions too: there it shows that nothing was asked after the version.
      EXPECT_EQ(sender.calls, c.calls);
    });
    bfs::remove_all(base);
  }
}

}  // namespace
