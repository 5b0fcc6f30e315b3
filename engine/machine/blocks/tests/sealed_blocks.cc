// Blocks authenticated from the sending device to the receiving one: what
// carries them (the network, a relay, the store) changes a block, moves
// it, puts another key or another file list in; the reception refuses it
// and writes nothing of it.
#include "engine/machine/blocks/sealed_blocks.hh"
#include "engine/machine/reception/peer_block_source.hh"
#include "engine/machine/reception/tests/forwarding_source.hh"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <boost/filesystem.hpp>

#include "crypto/digest.hh"
#include "crypto/identity/key_pair.hh"
#include "crypto/raw_form.hh"
#include "engine/machine/blocks/peer_file_source.hh"
#include "engine/machine/blocks/peer_limits.hh"
#include "engine/machine/reception/reception.hh"
#include "engine/machine/reception/tests/test_keys.hh"
#include "net/framing/frame_error.hh"
#include "net/framing/framed_stream.hh"
#include "net/procedures/peer_procedures.hh"
#include "net/tests/mux_pair.hh"
#include "sched/core/thread.hh"
#include "sched/exceptions.hh"
#include "sched/tests/helpers.hh"
#include "vimo/core/format.hh"

namespace {

using engine_test::Device;
using engine_test::device_keys;

namespace bfs = boost::filesystem;
using engine::machine::BlockSource;
using engine::machine::FileSetInfo;
using engine::machine::Reception;
using engine::machine::SealedBlock;
using sched::testing::run_coroutine;

constexpr const char* transaction = "tx-sealed";
constexpr std::uint64_t block = 65536;

std::string pattern(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
  return out;
}

TEST(KeyStatement, HoldsOnlyForItsSignerTransactionAndFiles) {
  const FileSetInfo files{2, 30, {{"F/a", 10}, {"F/b", 20}}};
  const crypto::Bytes sealed(vimo::Buffer("sealed key", 10));
  const crypto::Bytes statement = engine::machine::sign_key_statement(
      device_keys(Device::sender).private_key(), sealed, transaction, files);
  EXPECT_EQ(engine::machine::check_key_statement(
                statement, device_keys(Device::sender).public_key(), transaction, files)
                .string(),
            "sealed key");
  const FileSetInfo renamed{2, 30, {{"F/a", 10}, {"F/.bashrc", 20}}};
  const FileSetInfo resized{2, 31, {{"F/a", 11}, {"F/b", 20}}};
  const FileSetInfo fewer{1, 10, {{"F/a", 10}}};
  const struct {
    const char* what;
    const crypto::PublicKey& signer;
    const char* transaction;
    const FileSetInfo& files;
  } rows[] = {
      {"another signer", device_keys(Device::stranger).public_key(), transaction, files},
      {"another transaction", device_keys(Device::sender).public_key(), "tx-other", files},
      {"a file renamed", device_keys(Device::sender).public_key(), transaction, renamed},
      {"a file longer", device_keys(Device::sender).public_key(), transaction, resized},
      {"a file left out", device_keys(Device::sender).public_key(), transaction, fewer},
  };
  for (const auto& row : rows)
    EXPECT_THROW(
        engine::machine::check_key_statement(statement, row.signer, row.transaction, row.files),
        engine::machine::KeyStatementError)
        << row.what;
  // Another sealed key under the sender's signature.
  crypto::Bytes swapped = statement;
  swapped.data()[20] ^= 1;
  EXPECT_ANY_THROW(engine::machine::check_key_statement(
      swapped, device_keys(Device::sender).public_key(), transaction, files));
}

// What a statement signs stays what peers sign and check: the digest of
// the file set's raw form, for sets small and large.
TEST(KeyStatement, SignsTheDigestOfTheFileSetsRawForm) {
  FileSetInfo many{5000, 0, {}};
  for (int i = 0; i < 5000; ++i) many.pairs.emplace_back("F/" + pattern(i % 97), i);
  const FileSetInfo sets[] = {{}, {2, 30, {{"F/a", 10}, {"F/b", 20}}}, many};
  for (const auto& set : sets)
    EXPECT_EQ(
        engine::machine::file_set_digest(set).string(),
        crypto::hash(crypto::BytesView(crypto::raw_form(set)), crypto::DigestAlgorithm::sha256)
            .string())
        << set.pairs.size() << " files";
}

// What a carrier between the sending and the receiving device does to the
// answers that pass it.
struct Tampering {
  std::function<void(FileSetInfo&)> files = [](FileSetInfo&) {};
  std::function<crypto::Bytes(crypto::Bytes)> statement = [](crypto::Bytes s) { return s; };
  /// Given the offset asked for and how often it was asked; may change the
  /// block or fetch another one in its place.
  std::function<SealedBlock(BlockSource&, std::uint64_t, int)> block =
      [](BlockSource& inner, std::uint64_t offset, int) {
        return inner.read_sealed(0, offset, ::block, 0);
      };
};

struct Carrier : engine_test::ForwardingSource {
  Carrier(BlockSource& inner, Tampering tampering)
      : ForwardingSource(inner), t(std::move(tampering)) {}
  FileSetInfo file_set() override {
    FileSetInfo files = inner.file_set();
    t.files(files);
    return files;
  }
  SealedBlock read_sealed(std::uint32_t, std::uint64_t offset, std::uint64_t,
                          std::uint64_t) override {
    return t.block(inner, offset, ++asked[offset]);
  }
  crypto::Bytes key_statement() override { return t.statement(inner.key_statement()); }

  Tampering t;
  std::map<std::uint64_t, int> asked;
};

// What carries the bytes can make a frame's digest fit what it changed
// (the digest has no key): such a block passes the frame's check and meets
// only the seal's.
SealedBlock flipped(SealedBlock b) {
  if (b.frame) {
    EXPECT_TRUE(net::digest_holds(*b.frame));
  }
  b.frame = nullptr;
  b.data[b.size / 2] ^= 0x20;
  return b;
}

// A byte changed on the way and the frame's digest, when it has one, left
// as it was.
SealedBlock damaged(SealedBlock b) {
  b.data[b.size / 2] ^= 0x20;
  return b;
}

// A fresh folder holding in/movie.bin with `bytes` and an empty
// downloads/ beside it.
bfs::path movie_folder(const std::string& bytes) {
  const bfs::path base = bfs::temp_directory_path() / bfs::unique_path("sealed-%%%%%%%%");
  bfs::create_directories(base / "in");
  bfs::create_directories(base / "downloads");
  std::ofstream((base / "in" / "movie.bin").string(), std::ios::binary) << bytes;
  return base;
}

// The sender of a movie_folder's file, answering as a sender at `version`,
// served on one end of a loopback connection; its block source on the
// other.
struct ServedMovie {
  ServedMovie(const bfs::path& base, const vimo::Version& version)
      : files(device_keys(Device::sender), base / "source.json"),
        sender(*pair.left),
        receiver(*pair.right),
        remote(receiver) {
    files.add_path((base / "in" / "movie.bin").string());
    files.set_peer_key(device_keys(Device::receiver).public_key());
    files.answer_version(version);
    files.install(sender, transaction);
    serving = engine_test::serve_calls(sender);
  }
  ~ServedMovie() {
    if (!serving->done()) serving->terminate_now();
  }
  engine::machine::FileSource files;
  net_test::MuxPair pair;
  net::PeerProcedures sender, receiver;
  engine::machine::RemoteBlockSource remote;
  std::unique_ptr<sched::Thread> serving;
};

enum class Outcome { arrives, refused_block, refused_key, damaged_frame };

// Each row with a sender at 0.10.0, whose blocks come in frames with a
// digest, and with a current one, whose blocks come in frames without.
TEST(SealedBlocks, WhatTheCarrierChangesIsRefusedAndNeverWritten) {
  const std::string bytes = pattern(4 * block + 99);
  const struct {
    const char* what;
    Tampering tampering;
    Outcome outcome;
    // Where a frame without a digest ends otherwise.
    std::optional<Outcome> without_digest = std::nullopt;
  } rows[] = {
      {"nothing changed",
       Tampering{{},
                 {},
                 [](BlockSource& inner, std::uint64_t offset, int) {
                   SealedBlock b = inner.read_sealed(0, offset, block, 0);
                   const bool bare =
                       !(inner.version() < engine::machine::bare_block_frames_version());
                   // Whole blocks come in large frames, checked with the opening.
                   if (offset < 4 * block) {
                     EXPECT_EQ(b.frame == nullptr, bare) << offset;
                   }
                   return b;
                 }},
       Outcome::arrives},
      {"a block changed once: fetched again",
       Tampering{{},
                 {},
                 [](BlockSource& inner, std::uint64_t offset, int asked) {
                   SealedBlock b = inner.read_sealed(0, offset, block, 0);
                   return offset == 2 * block && asked == 1 ? flipped(b) : b;
                 }},
       Outcome::arrives},
      {"a block changed every time",
       Tampering{{},
                 {},
                 [](BlockSource& inner, std::uint64_t offset, int) {
                   SealedBlock b = inner.read_sealed(0, offset, block, 0);
                   return offset == 2 * block ? flipped(b) : b;
                 }},
       Outcome::refused_block},
      {"a frame changed on its way",
       Tampering{{},
                 {},
                 [](BlockSource& inner, std::uint64_t offset, int) {
                   SealedBlock b = inner.read_sealed(0, offset, block, 0);
                   return offset == 2 * block ? damaged(b) : b;
                 }},
       Outcome::damaged_frame, Outcome::refused_block},
      {"a block moved to another offset",
       Tampering{{},
                 {},
                 [](BlockSource& inner, std::uint64_t offset, int) {
                   return inner.read_sealed(0, offset == 2 * block ? block : offset, block, 0);
                 }},
       Outcome::refused_block},
      {"another transfer key, sealed for the recipient by someone else",
       Tampering{{},
                 [](crypto::Bytes) {
                   const crypto::SecretKey own = crypto::SecretKey::generate(
                       crypto::CipherAlgorithm::aes_256_cbc, 2048, crypto::DigestAlgorithm::sha256);
                   return engine::machine::sign_key_statement(
                       device_keys(Device::stranger).private_key(),
                       device_keys(Device::receiver).public_key().encrypt(crypto::raw_form(own)),
                       transaction,
                       FileSetInfo{1, 4 * block + 99, {{"movie.bin", 4 * block + 99}}});
                 },
                 {}},
       Outcome::refused_key},
      {"the file renamed on its way",
       Tampering{[](FileSetInfo& files) { files.pairs[0].first = "movie.exe"; }, {}, {}},
       Outcome::refused_key},
  };
  for (const auto& row : rows)
    for (const vimo::Version& version : {vimo::Version(0, 10, 0), vimo::Version(0, 10, 1)}) {
      SCOPED_TRACE(vimo::format_string("%s, sender at %s", row.what, version));
      const bool bare = !(version < engine::machine::bare_block_frames_version());
      const Outcome outcome = bare ? row.without_digest.value_or(row.outcome) : row.outcome;
      const bfs::path base = movie_folder(bytes);
      std::map<std::uint64_t, int> asked;
      run_coroutine([&] {
        ServedMovie served(base, version);
        Tampering tampering = row.tampering;
        if (!tampering.files) tampering.files = Tampering{}.files;
        if (!tampering.statement) tampering.statement = Tampering{}.statement;
        if (!tampering.block) tampering.block = Tampering{}.block;
        Carrier carrier(served.remote, tampering);
        Reception reception(base / "record.json", Reception::Settings{4, block});
        try {
          reception.receive(carrier, (base / "downloads").string(),
                            engine_test::opening_keys(transaction));
          EXPECT_EQ(outcome, Outcome::arrives);
        } catch (const engine::machine::BlockRefused& e) {
          EXPECT_EQ(outcome, Outcome::refused_block) << e.what();
          // Counted as arrived up to the refused block, nothing of it or after.
          EXPECT_LE(reception.received(), 2 * block);
        } catch (const net::FrameDigestError& e) {
          EXPECT_EQ(outcome, Outcome::damaged_frame) << e.what();
          EXPECT_LE(reception.received(), 2 * block);
        } catch (const engine::machine::KeyStatementError& e) {
          EXPECT_EQ(outcome, Outcome::refused_key) << e.what();
          EXPECT_EQ(reception.received(), 0u);
        }
        asked = carrier.asked;
      });
      const bfs::path arrived = base / "downloads" / "movie.bin";
      const bfs::path partial = base / "downloads" / ".movie.bin.part";
      if (outcome == Outcome::arrives) {
        std::ifstream in(arrived.string(), std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == bytes);
      } else {
        EXPECT_FALSE(bfs::exists(arrived));
        if (bfs::exists(partial)) {
          // Nothing of the refused block is written; blocks that passed their
          // own checks may be, each where it belongs (the next attempt cuts
          // the file back to what was counted).
          std::ifstream in(partial.string(), std::ios::binary);
          const std::string written(std::istreambuf_iterator<char>(in), {});
          EXPECT_LE(written.size(), bytes.size());
          for (std::size_t at = 0; at < written.size(); at += block) {
            const std::string got = written.substr(at, block);
            const std::string hole(got.size(), '\0');
            if (at == 2 * block)
              EXPECT_TRUE(got == hole) << "the block that failed its check was written";
            else
              EXPECT_TRUE(got == hole || got == bytes.substr(at, got.size())) << "at " << at;
          }
        }
      }
      if (outcome == Outcome::refused_block) {
        EXPECT_EQ(asked[2 * block], engine::machine::limits::block_tries);
      }
      bfs::remove_all(base);
    }
}

// What carries the bytes of a direct connection answers the version call
// for the sender: a sender whose key says that it seals its blocks is read
// no other way, whatever version it is said to be.
TEST(SealedBlocks, ACarrierThatAnswersAnOlderVersionForTheSenderIsRefused) {
  const std::string bytes = pattern(2 * block + 5);
  const struct {
    vimo::Version answered;
    bool arrives;
  } rows[] = {
      {{0, 8, 3}, false},
      {{0, 8, 9}, false},
      {{0, 9, 25}, false},
      {{0, 9, 40}, false},
      {engine::machine::FileSource::version(), true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(vimo::format_string("answered %s", row.answered));
    const bfs::path base = movie_folder(bytes);
    run_coroutine([&] {
      ServedMovie served(base, engine::machine::FileSource::version());
      struct Relay : engine_test::ForwardingSource {
        Relay(BlockSource& inner, const vimo::Version& answered)
            : ForwardingSource(inner), answered(answered) {}
        vimo::Version version() override {
          // The sender's own answer is taken and another handed on.
          inner.version();
          return answered;
        }
        vimo::Version answered;
      } relay(served.remote, row.answered);
      Reception reception(base / "record.json", Reception::Settings{2, block});
      try {
        reception.receive(relay, (base / "downloads").string(),
                          engine_test::opening_keys(transaction));
        EXPECT_TRUE(row.arrives);
      } catch (const engine::machine::DowngradeRefused& e) {
        EXPECT_FALSE(row.arrives) << e.what();
        EXPECT_NE(std::string(e.what()).find("seals its blocks"), std::string::npos) << e.what();
        EXPECT_EQ(reception.received(), 0u);
      }
    });
    if (row.arrives) {
      std::ifstream in((base / "downloads" / "movie.bin").string(), std::ios::binary);
      EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == bytes);
    } else {
      EXPECT_TRUE(bfs::is_empty(base / "downloads"));
    }
    bfs::remove_all(base);
  }
}

// A carrier that answers an older version for the sender and puts a
// transfer key of its own in, which says nothing of sealing.
struct Impostor : engine_test::ForwardingSource {
  using ForwardingSource::ForwardingSource;
  vimo::Version version() override {
    inner.version();
    return vimo::Version(0, 9, 40);
  }
  crypto::Bytes transfer_key() override {
    const crypto::SecretKey own = crypto::SecretKey::generate(
        crypto::CipherAlgorithm::aes_256_cbc, 2048, crypto::DigestAlgorithm::sha256);
    return device_keys(Device::receiver).public_key().encrypt(crypto::raw_form(own));
  }
};

// Receives from `source` into base/downloads, which must end in
// DowngradeRefused saying `why`.
void expect_downgrade_refused(Reception& reception, BlockSource& source, const bfs::path& base,
                              const std::string& why) {
  try {
    reception.receive(source, (base / "downloads").string(),
                      engine_test::opening_keys(transaction));
    ADD_FAILURE() << "read in the older form: " << why;
  } catch (const engine::machine::DowngradeRefused& e) {
    EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
  }
}

// On a reception's first connection nothing remembers the sender: what its
// handshake said (net::PeerConnection::peer_seals_blocks) is enough to
// refuse such a carrier before a key or a block is taken.
TEST(SealedBlocks, ASenderWhoseHandshakeSaysItSealsIsReadNoOtherWayOnTheFirstConnection) {
  const std::string bytes = pattern(2 * block + 5);
  const bfs::path base = movie_folder(bytes);
  run_coroutine([&] {
    ServedMovie served(base, engine::machine::FileSource::version());
    engine::machine::RemoteBlockSource sealing(served.receiver, true);
    Impostor impostor(sealing);
    Reception reception(base / "record.json", Reception::Settings{2, block});
    expect_downgrade_refused(reception, impostor, base,
                             "its handshake says that it seals its blocks");
    EXPECT_EQ(reception.received(), 0u);
  });
  EXPECT_TRUE(bfs::is_empty(base / "downloads"));
  bfs::remove_all(base);
}

// A reception that the sender once sealed its blocks for remembers it in its
// record: a later attempt through a carrier that answers an older version
// for the sender and puts a transfer key of its own in (which says nothing)
// is refused all the same.
TEST(SealedBlocks, AReceptionOnceSealedIsReadNoOtherWayAfterARestart) {
  const std::string bytes = pattern(4 * block);
  const bfs::path base = movie_folder(bytes);
  run_coroutine([&] {
    {
      ServedMovie served(base, engine::machine::FileSource::version());
      struct Cut : engine_test::ForwardingSource {
        using ForwardingSource::ForwardingSource;
        SealedBlock read_sealed(std::uint32_t f, std::uint64_t o, std::uint64_t s,
                                std::uint64_t r) override {
          if (o >= 2 * block) throw net::Error("the connection was cut");
          return inner.read_sealed(f, o, s, r);
        }
      } cut(served.remote);
      Reception reception(base / "record.json", Reception::Settings{1, block});
      EXPECT_THROW(reception.receive(cut, (base / "downloads").string(),
                                     engine_test::opening_keys(transaction)),
                   net::Error);
      EXPECT_GT(reception.received(), 0u);
    }
    bfs::remove(base / "source.json");
    ServedMovie served(base, engine::machine::FileSource::version());
    Impostor impostor(served.remote);
    // Read back from its record, as after a restart.
    Reception reception(base / "record.json", Reception::Settings{1, block});
    expect_downgrade_refused(reception, impostor, base,
                             "sealed its blocks for this transfer before");
  });
  EXPECT_FALSE(bfs::exists(base / "downloads" / "movie.bin"));
  bfs::remove_all(base);
}

}  // namespace
