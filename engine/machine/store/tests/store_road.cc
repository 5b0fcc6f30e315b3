// The road of a peer transfer through the stored copy in the local object
// store, with a signed-in client state of the local service granting the
// access.
#include "engine/machine/store/store_road.hh"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <boost/filesystem.hpp>

#include "crypto/raw_form.hh"

#include "engine/machine/blocks/peer_file_source.hh"
#include "engine/machine/blocks/sealed_blocks.hh"
#include "engine/machine/reception/reception.hh"
#include "engine/machine/reception/tests/test_keys.hh"
#include "engine/machine/transfer_machine.hh"
#include "engine/texts.hh"
#include "engine/transactions/transaction.hh"
#include "engine/transfer/directory_buffer.hh"
#include "net/procedures/procedure.hh"
#include "sched/sync/counter.hh"
#include "server/records/peer_transaction.hh"
#include "session_fixture.hh"
#include "store_fixture.hh"

namespace {

using engine_test::Device;
using engine_test::device_keys;

namespace bfs = boost::filesystem;
using objectstore::testing::FaultProxy;
using objectstore::testing::StoreServer;
using store_test::pattern;
using store_test::read_file;
using store_test::TempFolder;
using store_test::write_file;

const char* const password = "correct horse";

class StoreRoadTest : public engine_test::SessionFixture {
 protected:
  void SetUp() override {
    if (!StoreServer::available()) GTEST_SKIP() << "s3rver is not installed (npm ci in testing/)";
    SessionFixture::SetUp();
    store = std::make_unique<StoreServer>();
    proxy = std::make_unique<FaultProxy>(store->port(), "");
  }
  void TearDown() override {
    proxy.reset();
    store.reset();
    SessionFixture::TearDown();
  }
  /// Runs `body` with a State of its own home folder (its own device).
  void as_device(const bfs::path& folder, const std::function<void(engine::State&)>& body) {
    bfs::create_directories(folder);
    vimo::os::setenv("HOME", folder.string(), true);
    with_state(body);
  }
  std::unique_ptr<StoreServer> store;
  std::unique_ptr<FaultProxy> proxy;
  TempFolder files, homes;
};

// A machine that only lends its identity to the road.
struct IdleMachine : engine::machine::TransferMachine {
  using TransferMachine::TransferMachine;
};

struct Sender : engine::machine::PeerStoreSender {
  Sender(engine::machine::TransferMachine& m, engine::machine::FileSource& f,
         server::PeerTransaction& r)
      : machine(m), files(f), record(r) {}
  engine::machine::TransferMachine& sending_machine() override { return machine; }
  engine::machine::FileSource& file_source() override { return files; }
  bool obtain_peer_key(bool) override { return true; }
  server::PeerTransaction& peer_record() override { return record; }
  engine::machine::TransferMachine& machine;
  engine::machine::FileSource& files;
  server::PeerTransaction& record;
};

struct Receiver : engine::machine::PeerStoreReceiver {
  Receiver(engine::machine::TransferMachine& m, server::PeerTransaction& r)
      : machine(m), record(r) {}
  engine::machine::TransferMachine& receiving_machine() override { return machine; }
  server::PeerTransaction& peer_record() override { return record; }
  engine::machine::TransferMachine& machine;
  server::PeerTransaction& record;
};

// The sender's blocks go into the stored copy of a transfer of the
// signed-in user, and a reception whose own block size differs reads them
// back byte-equal.
TEST_F(StoreRoadTest, BlocksGoThroughTheStoredCopyAtTheSendersBlockSize) {
  const std::string big = pattern(3 * engine::machine::stored_block_size + 1234, 7);
  write_file(files.path / "send" / "big.bin", big);
  write_file(files.path / "send" / "sub" / "small.txt", "small");
  write_file(files.path / "send" / "empty", "");
  as_device(homes.path / "ada", [&](engine::State& state) {
    local->control_post("/storage", {{"store", "http://127.0.0.1:" + std::to_string(proxy->port()) +
                                                   "/" + StoreServer::bucket}});
    make_account("ada@example.com", password);
    const std::string bob = make_account("bob@example.com", password, "Bob");
    state.sign_in("ada@example.com", password, engine_test::sign_in_limit, std::string("a"),
                  boost::none, boost::none, boost::none, boost::none);
    // Registered as the engine registers a transaction it creates: the
    // service's announcement of it finds this one instead of making another.
    auto creating = std::make_unique<sched::Counter::Guard>(state.pending_creations);
    const std::string id = state.client.create_peer_transaction(bob, {"send"}, 1, "");
    auto record =
        std::make_shared<server::PeerTransaction>(state.client.fetch_peer_transaction(id));
    engine::Transaction& t = *state.transactions
                                  .emplace(900, std::make_unique<engine::Transaction>(
                                                    state, 900, record, state.identity, true, true))
                                  .first->second;
    creating.reset();
    IdleMachine machine(t, 900);

    engine::machine::StoreRoad road(state);
    {
      engine::machine::FileSource source(device_keys(Device::sender),
                                         files.path / "work" / "source.json");
      source.add_path((files.path / "send").string());
      source.set_peer_key(device_keys(Device::receiver).public_key());
      Sender sender(machine, source, *record);
      road.send(sender);
      EXPECT_FLOAT_EQ(source.progress(), 1.0f);
    }
    EXPECT_EQ(state.client.fetch_peer_transaction(id).status, 10);

    Receiver receiver(machine, *record);
    auto blocks = road.open(receiver);
    ASSERT_TRUE(blocks);
    engine::machine::Reception reception(files.path / "work" / "reception.json",
                                         engine::machine::Reception::Settings{3, 65536});
    reception.receive(*blocks, (files.path / "out").string(), engine_test::opening_keys(id));
  });
  EXPECT_TRUE(read_file(files.path / "out" / "send" / "big.bin") == big);
  EXPECT_EQ(read_file(files.path / "out" / "send" / "sub" / "small.txt"), "small");
  EXPECT_TRUE(bfs::exists(files.path / "out" / "send" / "empty"));
}

// The stored copy in a local folder (the setting that names one), changed
// there block by block or written by an older sender.
class StoredCopyFolderTest : public StoreRoadTest {
 protected:
  void SetUp() override {
    StoreRoadTest::SetUp();
    bfs::create_directories(files.path / "stored");
    vimo::os::setenv(engine::texts::env_stored_copy_folder, (files.path / "stored").string(), true);
  }
  void TearDown() override {
    vimo::os::unsetenv(engine::texts::env_stored_copy_folder);
    StoreRoadTest::TearDown();
  }
  /// A signed-in transaction of Ada's for Bob, for `body` with its machine.
  void with_transaction(
      const std::function<void(engine::State&, engine::machine::TransferMachine&,
                               server::PeerTransaction&, const std::string&)>& body) {
    as_device(homes.path / "ada", [&](engine::State& state) {
      make_account("ada@example.com", password);
      const std::string bob = make_account("bob@example.com", password, "Bob");
      state.sign_in("ada@example.com", password, engine_test::sign_in_limit, std::string("a"),
                    boost::none, boost::none, boost::none, boost::none);
      auto creating = std::make_unique<sched::Counter::Guard>(state.pending_creations);
      const std::string id = state.client.create_peer_transaction(bob, {"send"}, 1, "");
      auto record =
          std::make_shared<server::PeerTransaction>(state.client.fetch_peer_transaction(id));
      engine::Transaction& t =
          *state.transactions
               .emplace(902, std::make_unique<engine::Transaction>(state, 902, record,
                                                                   state.identity, true, true))
               .first->second;
      creating.reset();
      IdleMachine machine(t, 902);
      body(state, machine, *record, id);
    });
  }
  bfs::path chunk(const std::string& id, std::uint32_t file, std::uint64_t offset) const {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(offset));
    return files.path / "stored" / "stored-copies" / id / std::to_string(file) / digits;
  }
};

// A block changed where the copy is stored does not open: it is fetched
// again, refused, and nothing of it is written.
TEST_F(StoredCopyFolderTest, AStoredBlockChangedInTheStoreIsRefused) {
  const std::string big = pattern(3 * engine::machine::stored_block_size, 9);
  write_file(files.path / "send" / "big.bin", big);
  with_transaction([&](engine::State& state, engine::machine::TransferMachine& machine,
                       server::PeerTransaction& record, const std::string& id) {
    engine::machine::StoreRoad road(state);
    engine::machine::FileSource source(device_keys(Device::sender),
                                       files.path / "work" / "source.json");
    source.add_path((files.path / "send" / "big.bin").string());
    source.set_peer_key(device_keys(Device::receiver).public_key());
    Sender sender(machine, source, record);
    road.send(sender);
    const bfs::path stored = chunk(id, 0, engine::machine::stored_block_size);
    ASSERT_TRUE(bfs::exists(stored));
    {
      // Its bits turned over: a byte set to a fixed value would be no
      // change where the sealed bytes held that value already.
      std::fstream f(stored.string(), std::ios::binary | std::ios::in | std::ios::out);
      f.seekg(100);
      const char held = static_cast<char>(f.get());
      f.seekp(100);
      f.put(static_cast<char>(~held));
    }
    Receiver receiver(machine, record);
    auto blocks = road.open(receiver);
    ASSERT_TRUE(blocks);
    engine::machine::Reception reception(files.path / "work" / "reception.json",
                                         engine::machine::Reception::Settings{1, 65536});
    EXPECT_THROW(
        reception.receive(*blocks, (files.path / "out").string(), engine_test::opening_keys(id)),
        engine::machine::BlockRefused);
    EXPECT_EQ(reception.received(), engine::machine::stored_block_size);
  });
  EXPECT_FALSE(bfs::exists(files.path / "out" / "big.bin"));
}

// A send that went partly directly first: the receiver acknowledged half
// of the file, then lost it (a crash before its record was saved) and went
// away. The stored copy still holds every block from the start, which the
// receiver reads from what its own record holds, and the snapshot keeps
// how far the stored copy got apart from the acknowledged progress.
TEST_F(StoredCopyFolderTest, AStoredCopyAfterADirectStartHoldsWhatTheReceiverLacks) {
  const std::uint64_t half = 4 * engine::machine::stored_block_size;
  const std::string bytes = pattern(2 * half, 5);
  write_file(files.path / "send" / "big.bin", bytes);
  const bfs::path snapshot = files.path / "work" / "source.json";
  with_transaction([&](engine::State& state, engine::machine::TransferMachine& machine,
                       server::PeerTransaction& record, const std::string& id) {
    engine::machine::StoreRoad road(state);
    {
      engine::machine::FileSource source(device_keys(Device::sender), snapshot);
      source.add_path((files.path / "send" / "big.bin").string());
      source.set_peer_key(device_keys(Device::receiver).public_key());
      // Served directly: the first half, then the second with the first
      // acknowledged.
      source.read_sealed(0, 0, half, 0);
      source.read_sealed(0, half, half, half);
      ASSERT_EQ(source.entries()[0].progress, half);
      EXPECT_EQ(source.entries()[0].stored, 0u);
      Sender sender(machine, source, record);
      road.send(sender);
    }
    EXPECT_TRUE(bfs::exists(chunk(id, 0, 0)));
    engine::machine::FileSource reloaded(device_keys(Device::sender), snapshot);
    EXPECT_EQ(reloaded.entries()[0].stored, bytes.size());
    Receiver receiver(machine, record);
    auto blocks = road.open(receiver);
    ASSERT_TRUE(blocks);
    engine::machine::Reception reception(files.path / "work" / "reception.json",
                                         engine::machine::Reception::Settings{2, 65536});
    reception.receive(*blocks, (files.path / "out").string(), engine_test::opening_keys(id));
  });
  EXPECT_TRUE(read_file(files.path / "out" / "big.bin") == bytes);
}

// A stored copy of the older kind (blocks under the transfer key alone, its
// key sealed without a signature) is still read when an older sender wrote
// it; one whose key says that its sender seals its blocks was made to look
// older where it is stored, and is refused before anything is read.
TEST_F(StoredCopyFolderTest, AStoredCopyOfTheOlderKindIsReadOnlyForAnOlderSender) {
  const std::string bytes = pattern(engine::machine::stored_block_size + 77, 4);
  const struct {
    const char* what;
    crypto::SecretKey key;
    bool arrives;
  } rows[] = {
      {"an older sender's key",
       crypto::SecretKey::generate(crypto::CipherAlgorithm::aes_256_cbc, 2048,
                                   crypto::DigestAlgorithm::sha256),
       true},
      {"the key of a sender that seals its blocks", engine::machine::sealing_transfer_key(), false},
  };
  with_transaction([&](engine::State& state, engine::machine::TransferMachine& machine,
                       server::PeerTransaction& record, const std::string& id) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      const bfs::path stored = files.path / "stored" / "stored-copies";
      bfs::remove_all(stored / id);
      const engine::transfer::FileList list = {{"old.bin", bytes.size()}};
      {
        engine::transfer::DirectoryBuffer old(
            id, stored, 1, bytes.size(), list,
            device_keys(Device::receiver).public_key().encrypt(crypto::raw_form(row.key)));
        for (std::uint64_t at = 0; at < bytes.size(); at += engine::machine::stored_block_size) {
          const std::string part = bytes.substr(at, engine::machine::stored_block_size);
          const crypto::Bytes sealed = row.key.encrypt_object(crypto::Bytes(part));
          old.put(0, at, part.size(), vimo::ReadOnlyWeakBuffer(sealed.data(), sealed.size()));
        }
      }
      engine::machine::StoreRoad road(state);
      Receiver receiver(machine, record);
      auto blocks = road.open(receiver);
      ASSERT_TRUE(blocks);
      EXPECT_EQ(blocks->version(), vimo::Version(0, 9, 40));
      const std::string name = row.arrives ? "older" : "sealing";
      const bfs::path out = files.path / "out" / name;
      engine::machine::Reception reception(files.path / "work" / (name + ".json"),
                                           engine::machine::Reception::Settings{2, 65536});
      if (row.arrives) {
        reception.receive(*blocks, out.string(), engine_test::opening_keys(id));
        EXPECT_TRUE(read_file(out / "old.bin") == bytes);
      } else {
        EXPECT_THROW(reception.receive(*blocks, out.string(), engine_test::opening_keys(id)),
                     engine::machine::DowngradeRefused);
        EXPECT_EQ(reception.received(), 0u);
        EXPECT_FALSE(bfs::exists(out / "old.bin"));
      }
    }
  });
}

TEST_F(StoreRoadTest, NoStoredCopyOpensNothing) {
  as_device(homes.path / "ada", [&](engine::State& state) {
    local->control_post("/storage", {{"store", "http://127.0.0.1:" + std::to_string(proxy->port()) +
                                                   "/" + StoreServer::bucket}});
    make_account("ada@example.com", password);
    const std::string bob = make_account("bob@example.com", password, "Bob");
    state.sign_in("ada@example.com", password, engine_test::sign_in_limit, std::string("a"),
                  boost::none, boost::none, boost::none, boost::none);
    const std::string id = state.client.create_peer_transaction(bob, {"x"}, 1, "");
    auto record =
        std::make_shared<server::PeerTransaction>(state.client.fetch_peer_transaction(id));
    engine::Transaction t(state, 901, record, state.identity, true, true);
    IdleMachine machine(t, 901);
    engine::machine::StoreRoad road(state);
    Receiver receiver(machine, *record);
    EXPECT_FALSE(road.open(receiver));
  });
}

}  // namespace
