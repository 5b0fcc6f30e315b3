// Small files received several in one call, from a real file source over
// real procedures: they arrive whole, older senders are asked one block at
// a time, and what a carrier changes in a call for several is refused.
#include "engine/machine/reception/reception.hh"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "crypto/identity/key_pair.hh"
#include "engine/machine/blocks/peer_file_source.hh"
#include "engine/machine/blocks/peer_limits.hh"
#include "engine/machine/blocks/sealed_blocks.hh"
#include "engine/machine/reception/peer_block_source.hh"
#include "engine/machine/reception/tests/forwarding_source.hh"
#include "engine/machine/reception/tests/test_keys.hh"
#include "net/framing/frame_error.hh"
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
using engine::machine::BlockAsk;
using engine::machine::BlockSource;
using engine::machine::FileSetInfo;
using engine::machine::Reception;
using engine::machine::SealedBlock;
using sched::testing::run_coroutine;

constexpr const char* transaction = "tx-batches";
constexpr std::uint64_t block = 256 * 1024;

std::string pattern(std::size_t n, std::size_t seed) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + seed * 7 + i / 977));
  return out;
}

// A folder of small files with some that are not: empty ones, one at the
// largest size that comes with others and one just above, and a large one
// in the middle.
std::map<std::string, std::string> folder_files() {
  std::map<std::string, std::string> files;
  for (std::size_t i = 0; i < 40; ++i)
    files[vimo::format_string("F/s%02d", i)] = pattern(i % 7 == 0 ? 0 : 100 * i + 1, i);
  files["F/t-edge"] = pattern(engine::machine::limits::batched_file_bytes, 50);
  files["F/t-over"] = pattern(engine::machine::limits::batched_file_bytes + 1, 51);
  files["F/m-large"] = pattern(3 * block + 5, 52);
  return files;
}

// What a carrier between the two devices does to the calls for several
// blocks, given the blocks asked for and how often the call was made.
using BatchTampering =
    std::function<std::vector<SealedBlock>(BlockSource&, const std::vector<BlockAsk>&, int)>;

struct Carrier : engine_test::ForwardingSource {
  Carrier(BlockSource& inner, BatchTampering tampering)
      : ForwardingSource(inner), t(std::move(tampering)) {}
  SealedBlock read_sealed(std::uint32_t f, std::uint64_t o, std::uint64_t s,
                          std::uint64_t r) override {
    ++alone[f];
    return inner.read_sealed(f, o, s, r);
  }
  bool reads_files() const override { return inner.reads_files(); }
  std::vector<SealedBlock> read_sealed_files(const std::vector<BlockAsk>& asks, std::uint64_t size,
                                             std::uint64_t received) override {
    EXPECT_LE(asks.size(), engine::machine::limits::blocks_per_call);
    calls.push_back(asks);
    if (t) return t(inner, asks, static_cast<int>(calls.size()));
    return inner.read_sealed_files(asks, size, received);
  }

  BatchTampering t;
  /// Blocks asked for alone, by file; the calls for several.
  std::map<std::uint32_t, int> alone;
  std::vector<std::vector<BlockAsk>> calls;
};

SealedBlock flipped(SealedBlock b) {
  b.data[b.size / 2] ^= 0x20;
  return b;
}

struct Sent {
  std::vector<std::vector<BlockAsk>> calls;
  std::map<std::uint32_t, int> alone;
  std::string error;
  std::map<std::string, std::string> arrived;
};

// Sends the folder from a sender answering at `version` through the carrier
// into a fresh downloads folder and reads back what arrived.
Sent send_folder(const vimo::Version& version, BatchTampering tampering = {}) {
  const auto files = folder_files();
  const bfs::path base = bfs::temp_directory_path() / bfs::unique_path("batches-%%%%%%%%");
  for (const auto& f : files) {
    bfs::create_directories((base / "in" / f.first).parent_path());
    std::ofstream((base / "in" / f.first).string(), std::ios::binary) << f.second;
  }
  bfs::create_directories(base / "downloads");
  Sent run;
  run_coroutine([&] {
    engine::machine::FileSource source(device_keys(Device::sender), base / "source.json");
    source.add_path((base / "in" / "F").string());
    source.set_peer_key(device_keys(Device::receiver).public_key());
    net_test::MuxPair pair;
    net::PeerProcedures sender(*pair.left), receiver(*pair.right);
    source.answer_version(version);
    source.install(sender, transaction);
    const auto serving = engine_test::serve_calls(sender);
    engine::machine::RemoteBlockSource remote(receiver);
    Carrier carrier(remote, tampering);
    Reception reception(base / "record.json", Reception::Settings{4, block});
    try {
      reception.receive(carrier, (base / "downloads").string(),
                        engine_test::opening_keys(transaction));
    } catch (const std::exception& e) {
      run.error = e.what();
    }
    run.calls = carrier.calls;
    run.alone = carrier.alone;
    if (!serving->done()) serving->terminate_now();
  });
  if (bfs::exists(base / "downloads" / "F"))
    for (bfs::recursive_directory_iterator it(base / "downloads"), end; it != end; ++it)
      if (bfs::is_regular_file(it->status())) {
        std::ifstream in(it->path().string(), std::ios::binary);
        run.arrived[it->path().lexically_relative(base / "downloads").generic_string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
      }
  bfs::remove_all(base);
  return run;
}

TEST(ReceptionBatches, SmallFilesComeSeveralInOneCallFromSendersThatAnswerSo) {
  const auto files = folder_files();
  for (const vimo::Version& version :
       {vimo::Version(0, 10, 1), net::PeerProcedures::own_version()}) {
    SCOPED_TRACE(vimo::format_string("sender at %s", version));
    const bool batches = !(version < engine::machine::sealed_files_version());
    Sent run = send_folder(version);
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(run.arrived == files) << run.arrived.size() << " files arrived";
    if (!batches) {
      EXPECT_TRUE(run.calls.empty());
      continue;
    }
    // Files are numbered in name order: F/m-large, F/s00 ... F/s39,
    // F/t-edge, F/t-over. The large one and the one above the edge come
    // alone, every small one with others; empty ones are asked for by
    // nobody.
    std::map<std::uint32_t, int> batched;
    for (const auto& call : run.calls) {
      EXPECT_GT(call.size(), 1u);
      for (const auto& ask : call) ++batched[ask.first];
    }
    // The large file's last few bytes may come with small files.
    EXPECT_EQ(run.alone[0] + batched[0], 4);
    EXPECT_GE(run.alone[0], 3);
    EXPECT_EQ(run.alone[42], 1);
    EXPECT_EQ(batched.count(42), 0u);
    int small = 0;
    for (std::uint32_t id = 1; id <= 41; ++id) {
      const bool empty = id <= 40 && (id - 1) % 7 == 0;
      EXPECT_EQ(batched[id] + run.alone[id], empty ? 0 : 1) << id;
      small += empty ? 0 : 1;
      EXPECT_LE(run.alone[id], 1) << id;
    }
    // As many in a call as a call holds, but for a call or two.
    const auto per_call = static_cast<int>(engine::machine::limits::blocks_per_call);
    EXPECT_LE(run.calls.size(), static_cast<std::size_t>(small / per_call + 2));
    EXPECT_GE(run.calls.size(), static_cast<std::size_t>((small + per_call - 1) / per_call - 1));
  }
}

TEST(ReceptionBatches, WhatTheCarrierChangesInACallForSeveralIsRefused) {
  const auto files = folder_files();
  const struct {
    const char* what;
    BatchTampering tampering;
    bool arrives;
    const char* error;
  } rows[] = {
      {"a block changed once: fetched again alone",
       [](BlockSource& inner, const std::vector<BlockAsk>& asks, int call) {
         auto blocks = inner.read_sealed_files(asks, block, 0);
         if (call == 1) blocks[1] = flipped(blocks[1]);
         return blocks;
       },
       true, ""},
      {"two blocks swapped: both fetched again alone",
       [](BlockSource& inner, const std::vector<BlockAsk>& asks, int call) {
         auto blocks = inner.read_sealed_files(asks, block, 0);
         if (call == 2) std::swap(blocks[0], blocks[1]);
         return blocks;
       },
       true, ""},
      {"a block left out",
       [](BlockSource& inner, const std::vector<BlockAsk>& asks, int) {
         auto blocks = inner.read_sealed_files(asks, block, 0);
         blocks.pop_back();
         return blocks;
       },
       false, "blocks came for the"},
      {"a block of another file in its place",
       [](BlockSource& inner, const std::vector<BlockAsk>& asks, int) {
         std::vector<BlockAsk> other = asks;
         other.back() = other.front();
         return inner.read_sealed_files(other, block, 0);
       },
       true, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Sent run = send_folder(net::PeerProcedures::own_version(), row.tampering);
    if (row.arrives) {
      EXPECT_EQ(run.error, "");
      EXPECT_TRUE(run.arrived == files) << run.arrived.size() << " files arrived";
      EXPECT_FALSE(run.alone.empty());
    } else {
      EXPECT_NE(run.error.find(row.error), std::string::npos) << run.error;
      // Nothing arrives under a wrong name or with wrong bytes.
      // (Partial files stay under names of their own.)
      for (const auto& f : run.arrived) {
        if (files.count(f.first)) {
          EXPECT_TRUE(files.at(f.first) == f.second) << f.first;
        }
      }
    }
  }
}

// A sender's answer to a call for several blocks, as the wire brings it:
// the receiving side takes only one that holds exactly the blocks asked for.
TEST(ReceptionBatches, AnAnswerThatDoesNotHoldTheBlocksAskedForIsABadBlock) {
  const std::string head = engine::machine::bytes_form_head(3);
  const auto count = [](std::uint32_t n) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (8 * i)));
    return out;
  };
  std::string wrong_tags = head;
  wrong_tags[0] ^= 0x40;
  const struct {
    const char* what;
    std::string answer;
    bool holds;
  } rows[] = {
      {"two blocks", count(2) + head + "abc" + head + "def", true},
      {"no count", "", false},
      {"a count of one", count(1) + head + "abc", false},
      {"a count of three", count(3) + head + "abc" + head + "def", false},
      {"a head with other tags", count(2) + head + "abc" + wrong_tags + "def", false},
      {"a block past the end", count(2) + head + "abc" + head + "de", false},
      {"bytes after the blocks", count(2) + head + "abc" + head + "def" + "g", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    run_coroutine([&] {
      net_test::MuxPair pair;
      net::PeerProcedures sender(*pair.left), receiver(*pair.right);
      sender.version.set_handler([] { return net::PeerProcedures::own_version(); });
      sender.read_sealed_files.set_handler(
          [&](const net::PeerProcedures::BlockAsks&, std::uint64_t, std::uint64_t) {
            net::RawResult answer;
            answer.packet.take(net::Packet(1 + row.answer.size()));
            answer.packet.data()[0] = net::answer_success;
            std::memcpy(answer.packet.data() + 1, row.answer.data(), row.answer.size());
            answer.offset = 1;
            return answer;
          });
      const auto serving = engine_test::serve_calls(sender);
      engine::machine::RemoteBlockSource remote(receiver);
      EXPECT_TRUE(remote.version() == net::PeerProcedures::own_version());
      EXPECT_TRUE(remote.reads_files());
      const std::vector<BlockAsk> asks = {{0, 0}, {1, 0}};
      if (row.holds) {
        const auto blocks = remote.read_sealed_files(asks, block, 0);
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(blocks[1].data), blocks[1].size),
                  "def");
      } else {
        EXPECT_THROW(remote.read_sealed_files(asks, block, 0), engine::machine::BadBlock);
      }
      if (!serving->done()) serving->terminate_now();
    });
  }
}

// The sending side answers a call for several blocks only within its
// limits and for files it holds unchanged; a refused call is answered with
// a failure and serving goes on.
TEST(ReceptionBatches, TheSenderRefusesCallsPastItsLimitsAndServesOn) {
  const bfs::path base = bfs::temp_directory_path() / bfs::unique_path("batches-%%%%%%%%");
  bfs::create_directories(base / "in" / "F");
  for (int i = 0; i < 20; ++i)
    std::ofstream((base / "in" / "F" / vimo::format_string("f%02d", i)).string(), std::ios::binary)
        << pattern(1000, static_cast<std::size_t>(i));
  run_coroutine([&] {
    engine::machine::FileSource source(device_keys(Device::sender), base / "source.json");
    source.add_path((base / "in" / "F").string());
    source.set_peer_key(device_keys(Device::receiver).public_key());
    net_test::MuxPair pair;
    net::PeerProcedures sender(*pair.left), receiver(*pair.right);
    source.install(sender, transaction);
    const auto serving = engine_test::serve_calls(sender);
    // f03 changes after it was added.
    std::ofstream((base / "in" / "F" / "f03").string(), std::ios::binary) << pattern(999, 3);
    net::PeerProcedures::BlockAsks too_many;
    for (std::uint32_t i = 0; i <= engine::machine::limits::blocks_per_call; ++i)
      too_many.emplace_back(i, 0);
    const struct {
      const char* what;
      net::PeerProcedures::BlockAsks asks;
      std::uint64_t size;
      bool answered;
    } rows[] = {
        {"none", {}, block, false},
        {"one more than a call holds", too_many, block, false},
        {"a file it does not have", {{0, 0}, {20, 0}}, block, false},
        {"an offset past a file's end", {{0, 0}, {1, 1001}}, block, false},
        {"a file changed since it was added", {{2, 0}, {3, 0}}, block, false},
        {"blocks larger than the largest",
         {{0, 0}},
         engine::machine::limits::block_size_max + 1,
         false},
        {"two files, after all that", {{4, 0}, {5, 500}}, block, true},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      if (!row.answered) {
        EXPECT_THROW(receiver.read_sealed_files.call_unchecked(row.asks, row.size, 0),
                     net::ProtocolError);
        continue;
      }
      const net::RawResult answer =
          receiver.read_sealed_files.call_unchecked(row.asks, row.size, 0);
      const std::size_t head = engine::machine::bytes_form_head(0).size();
      EXPECT_EQ(answer.packet.size() - answer.offset,
                4 + 2 * (head + crypto::BlockKey::overhead) + 1000 + 500);
    }
    if (!serving->done()) serving->terminate_now();
  });
  bfs::remove_all(base);
}

}  // namespace
