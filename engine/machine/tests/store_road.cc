// The road of a peer transfer through the stored copy in the local object
// store, with a signed-in client state of the local service granting the
// access.
#include "engine/machine/store_road.hh"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "engine/machine/download_pipeline.hh"
#include "engine/machine/peer_file_source.hh"
#include "engine/machine/transfer_machine.hh"
#include "engine/transaction.hh"
#include "sched/counter.hh"
#include "server/peer_transaction.hh"
#include "session_fixture.hh"
#include "store_fixture.hh"

namespace {

namespace bfs = boost::filesystem;
using objectstore::testing::FaultProxy;
using objectstore::testing::StoreServer;
using store_test::pattern;
using store_test::read_file;
using store_test::TempFolder;
using store_test::write_file;

const char* const password = "correct horse";

// Puts a local object store behind a proxy for each test. The tests give the proxy's address to
// the local service as its storage, so the road's requests pass through the proxy. `files` holds
// what is sent and received, `homes` the home folders of the devices.
class StoreRoadTest : public engine_test::SessionFixture {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once and the test's body does not run, so the bodies can use
    // `store` and `proxy` without a null check.
    if (!StoreServer::available()) GTEST_SKIP() << "s3rver is not installed (npm ci in testing/)";
    SessionFixture::SetUp();
    store = std::make_unique<StoreServer>();
    proxy = std::make_unique<FaultProxy>(store->port(), "");
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the proxy forwards to the store and goes first.
    proxy.reset();
    store.reset();
    SessionFixture::TearDown();
  }
  /// Runs `body` with a State of its own home folder (its own device).
  void as_device(const bfs::path& folder, const std::function<void(engine::State&)>& body) {
    bfs::create_directories(folder);
    // HOME holds for the whole process and must be set before with_state() makes the State that is
    // to live in this folder.
    vimo::os::setenv("HOME", folder.string(), true);
    with_state(body);
  }
  std::unique_ptr<StoreServer> store;
  std::unique_ptr<FaultProxy> proxy;
  TempFolder files, homes;
};

// A machine that only lends its identity to the road.
struct IdleMachine : engine::transfer::TransferMachine {
  using TransferMachine::TransferMachine;
};

// Gives the sender's pair for 0 and the receiver's for any other number. Both are made on the
// first call and kept, so the public key given to the source and the private key used later belong
// together.
const crypto::KeyPair& keys(int which) {
  static const crypto::KeyPair sender = crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024);
  static const crypto::KeyPair receiver =
      crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024);
  return which ? receiver : sender;
}

// Lends the road a machine, a source and a record that the test made. It holds references only, so
// the three must outlive it.
struct Sender : engine::transfer::PeerStoreSender {
  Sender(engine::transfer::TransferMachine& m, engine::transfer::FileSource& f,
         server::PeerTransaction& r)
      : machine(m), files(f), record(r) {}
  engine::transfer::TransferMachine& sending_machine() override { return machine; }
  engine::transfer::FileSource& file_source() override { return files; }
  // Claims the key without fetching one; the test has to call set_peer_key() on the source before
  // the road sends.
  bool obtain_peer_key(bool) override { return true; }
  server::PeerTransaction& peer_record() override { return record; }
  engine::transfer::TransferMachine& machine;
  engine::transfer::FileSource& files;
  server::PeerTransaction& record;
};

// The receiving counterpart of Sender, again with references only: the machine and the record stay
// the test's.
struct Receiver : engine::transfer::PeerStoreReceiver {
  Receiver(engine::transfer::TransferMachine& m, server::PeerTransaction& r)
      : machine(m), record(r) {}
  engine::transfer::TransferMachine& receiving_machine() override { return machine; }
  server::PeerTransaction& peer_record() override { return record; }
  engine::transfer::TransferMachine& machine;
  server::PeerTransaction& record;
};

// The sender's blocks go into the stored copy of a transfer of the
// signed-in user, and a reception whose own block size differs reads them
// back byte-equal.
TEST_F(StoreRoadTest, BlocksGoThroughTheStoredCopyAtTheSendersBlockSize) {
  // Three whole stored blocks and 1234 bytes more, so the content does not divide evenly and a
  // short rest has to come through as well.
  const std::string big = pattern(3 * engine::transfer::stored_block_size + 1234, 7);
  write_file(files.path / "send" / "big.bin", big);
  write_file(files.path / "send" / "sub" / "small.txt", "small");
  // An empty file has no bytes to carry; it arrives only if the list of files names it.
  write_file(files.path / "send" / "empty", "");
  as_device(homes.path / "ada", [&](engine::State& state) {
    // The port is the proxy's, not the store's, and it is set before the sign-in and before any
    // transfer asks for access.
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
    // Released only now that the transaction stands in state.transactions under 900; released
    // earlier, the announcement could come while there was nothing to find.
    creating.reset();
    IdleMachine machine(t, 900);

    engine::transfer::StoreRoad road(state);
    {
      // The source and its sender live in this block only. They are gone before the reception
      // starts, which therefore has just the stored copy to read from.
      engine::transfer::FileSource source(keys(0), files.path / "work" / "source.json");
      source.add_path((files.path / "send").string());
      // Blocks are meant for this key's owner; the matching private key opens them in the callback
      // of receive() below.
      source.set_peer_key(keys(1).public_key());
      Sender sender(machine, source, *record);
      road.send(sender);
      EXPECT_FLOAT_EQ(source.progress(), 1.0f);
    }
    EXPECT_EQ(state.client.fetch_peer_transaction(id).status, 10);

    Receiver receiver(machine, *record);
    auto blocks = road.open(receiver);
    // The pointer is dereferenced below. In a lambda the assertion leaves only the lambda, so the
    // expectations after as_device() still run and fail too.
    ASSERT_TRUE(blocks);
    engine::transfer::Reception reception(files.path / "work" / "reception.json",
                                          engine::transfer::Reception::Settings{3, 65536});
    // The reception hands over a sealed key and gets the secret key back, opened with the
    // receiver's private key.
    reception.receive(*blocks, (files.path / "out").string(), [](const crypto::Bytes& sealed) {
      return keys(1).private_key().decrypt_object<crypto::SecretKey>(sealed);
    });
  });
  // Compared inside EXPECT_TRUE, so a mismatch does not print the whole big content.
  EXPECT_TRUE(read_file(files.path / "out" / "send" / "big.bin") == big);
  EXPECT_EQ(read_file(files.path / "out" / "send" / "sub" / "small.txt"), "small");
  EXPECT_TRUE(bfs::exists(files.path / "out" / "send" / "empty"));
}

// The transaction is created at the service but nothing is sent, so there is no stored copy and
// open() has to give an empty result instead of throwing.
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
    // Made before the machine, which keeps a reference to it: locals go in reverse order, so the
    // machine is destroyed first.
    engine::Transaction t(state, 901, record, state.identity, true, true);
    IdleMachine machine(t, 901);
    engine::transfer::StoreRoad road(state);
    Receiver receiver(machine, *record);
    EXPECT_FALSE(road.open(receiver));
  });
}

}  // namespace
