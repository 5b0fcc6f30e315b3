#include "net/transfer/peer_to_peer_transfer.hh"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "crypto/identity/key_pair.hh"
#include "net/limits.hh"
#include "net/procedures/peer_procedures.hh"
#include "net/tests/peer_side.hh"
#include "net/tests/relay_process.hh"
#include "net/transfer/connection_method.hh"
#include "net/transport/server.hh"
#include "net/transport/tls_socket.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/net/errors.hh"
#include "sched/tests/helpers.hh"
#include "vimo/core/format.hh"
#include "vimo/lifetime/finally.hh"

namespace {

using sched::testing::run_coroutine;

struct Keys {
  crypto::Identity authority{crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024)};
  crypto::KeyPair device = crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024);
  crypto::KeyRecord alice{"laptop", "alice", device.public_key(), authority};
  crypto::KeyRecord bob{"phone", "bob", device.public_key(), authority};
  crypto::KeyRecord carol{"tablet", "carol", device.public_key(), authority};
};
const Keys& keys() {
  static const Keys made;
  return made;
}

// A side whose keys are the test's.
struct Side : net_test::Side {
  Side(bool sending, const crypto::KeyRecord& own, net::PeerUser peer)
      : net_test::Side(sending, keys().authority, keys().device, own, std::move(peer)) {}
};

class PeerToPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv(net::no_upnp_variable, "1", 1);
    ::setenv(net::local_address_variable, "127.0.0.1", 1);
  }
  void TearDown() override {
    ::unsetenv(net::no_upnp_variable);
    ::unsetenv(net::local_address_variable);
  }
};

// Alice's laptop sending to Bob's phone, both told to meet at `relay`.
struct RelayedPair {
  explicit RelayedPair(const net_test::RelayProcess& relay) {
    for (Side* s : {&alice, &bob}) {
      s->relay = {"127.0.0.1", relay.port()};
      s->pin = relay.fingerprint();
    }
  }
  Side alice{true, keys().alice, {"bob", {"phone"}, false}};
  Side bob{false, keys().bob, {"alice", {"laptop"}, false}};
};

// Runs both transfers to their end; `endpoints` hands each the other's.
void run_both(Side& a, Side& b, bool reachable) {
  net::PeerToPeerTransfer ta(a, a), tb(b, b);
  sched::Thread ra("run a", [&] { ta.run(); });
  sched::Thread rb("run b", [&] { tb.run(); });
  for (int i = 0; i < 100 && (a.local.empty() || b.local.empty()); ++i) sched::yield();
  const std::vector<net::Endpoint> nowhere = {{"127.0.0.1", 1}};
  ta.set_endpoints(reachable ? b.local : nowhere, {});
  tb.set_endpoints(reachable ? a.local : nowhere, {});
  sched::wait(std::vector<sched::Waitable*>{&ra, &rb});
}

TEST_F(PeerToPeer, TwoDevicesConnectDirectlyAndCallTheProcedures) {
  run_coroutine([] {
    Side sender(true, keys().alice, {"bob", {"phone"}, false});
    Side receiver(false, keys().bob, {"alice", {"laptop"}, false});
    run_both(sender, receiver, true);
    EXPECT_EQ(receiver.got, "a:k:abc:0.10.2");
    EXPECT_TRUE(sender.finished_);
    EXPECT_FALSE(sender.failed_.opened());
    EXPECT_FALSE(receiver.failed_.opened());
    ASSERT_EQ(receiver.local.size(), 1u);
    EXPECT_EQ(receiver.local[0].host, "127.0.0.1");
    EXPECT_TRUE(receiver.published.empty());
  });
}

// The port opener looks for a gateway while the transfer runs; none
// answering (as here) costs the transfer nothing.
TEST_F(PeerToPeer, TheTransferGoesOnWhileTheGatewayIsSought) {
  ::unsetenv(net::no_upnp_variable);
  run_coroutine([] {
    Side sender(true, keys().alice, {"bob", {"phone"}, false});
    Side receiver(false, keys().bob, {"alice", {"laptop"}, false});
    run_both(sender, receiver, true);
    EXPECT_EQ(receiver.got, "a:k:abc:0.10.2");
    EXPECT_FALSE(sender.failed_.opened());
  });
}

// The service may have lost what was published (it restarted, or said
// it took the endpoints while it did not): while no peer comes, they are
// published again after a pause.
TEST_F(PeerToPeer, WhileNoPeerComesTheEndpointsArePublishedAgain) {
  run_coroutine([] {
    Side lonely(true, keys().alice, {"bob", {"phone"}, false});
    net::PeerToPeerTransfer transfer(lonely, lonely);
    // The side that only answers, waiting for its peer to dial.
    transfer.set_endpoints({}, {});
    sched::Thread running("run", [&] { transfer.run(); });
    const auto deadline = sched::Clock::now() + net::limits::republish_pause_first * 20;
    while (lonely.published_at.size() < 2 && sched::Clock::now() < deadline)
      sched::sleep(std::chrono::milliseconds(10));
    EXPECT_EQ(lonely.published_at.size(), 2u);
    if (lonely.published_at.size() >= 2) {
      EXPECT_GE(lonely.published_at[1] - lonely.published_at[0],
                net::limits::republish_pause_first);
    }
    EXPECT_EQ(lonely.local.size(), 1u);
    for (const net::Endpoint& endpoint : lonely.local) EXPECT_EQ(endpoint.host, "127.0.0.1");
    running.terminate_now();
  });
}

// The service holds the endpoints of the device's transfer that published
// last: a receiver that accepts right after an earlier transfer from the
// same device first dials that one's closed port. The sender's own come a
// moment later, while the receiver still connects, and are dialled then:
// the two meet directly (the relay here leads nowhere).
TEST_F(PeerToPeer, EndpointsThatComeWhileConnectingAreDialled) {
  run_coroutine([] {
    Side sender(true, keys().alice, {"bob", {"phone"}, false});
    Side receiver(false, keys().bob, {"alice", {"laptop"}, false});
    net::PeerToPeerTransfer ts(sender, sender), tr(receiver, receiver);
    sched::Thread rs("run sender", [&] { ts.run(); });
    sched::Thread rr("run receiver", [&] { tr.run(); });
    const auto deadline = sched::Clock::now() + std::chrono::seconds(30);
    while (sender.local.empty() && sched::Clock::now() < deadline)
      sched::sleep(std::chrono::milliseconds(1));
    ASSERT_FALSE(sender.local.empty());
    ts.set_endpoints({}, {});
    tr.set_endpoints({{"127.0.0.1", 1}}, {});
    while (!tr.connecting() && sched::Clock::now() < deadline)
      sched::sleep(std::chrono::milliseconds(1));
    tr.set_endpoints(sender.local, {});
    std::vector<sched::Waitable*> both{&rs, &rr};
    const bool ended = sched::wait_for(both, std::chrono::seconds(30));
    if (!ended) {
      rs.terminate_now();
      rr.terminate_now();
    }
    ASSERT_TRUE(ended) << "the receiver never dialled the sender's endpoints";
    EXPECT_EQ(receiver.got, "a:k:abc:0.10.2");
    EXPECT_EQ(receiver.methods, std::vector<std::string>{"direct"});
  });
}

TEST_F(PeerToPeer, TwoDevicesMeetThroughTheRelay) {
  net_test::RelayProcess relay;
  run_coroutine([&] {
    RelayedPair pair(relay);
    Side& sender = pair.alice;
    Side& receiver = pair.bob;
    run_both(sender, receiver, false);
    EXPECT_EQ(receiver.got, "a:k:abc:0.10.2");
    EXPECT_EQ(sender.methods, std::vector<std::string>{"relayed"});
    EXPECT_EQ(receiver.methods, std::vector<std::string>{"relayed"});
  });
}

TEST_F(PeerToPeer, ADeviceOfAnotherUserIsRefused) {
  run_coroutine([] {
    net::PeerServer bob(keys().authority, keys().bob, keys().device.private_key(), "bob");
    net::PeerServer carol(keys().authority, keys().carol, keys().device.private_key(), "carol");
    sched::Thread take("take", [&] { bob.accept(); });
    // Carol's server answers, but bob's transfer is with alice.
    net::DirectConnectionMethod method("direct", {"alice", {"laptop"}, false}, "phone",
                                       {{"127.0.0.1", carol.port()}});
    EXPECT_EQ(method.connect(bob), nullptr);
    EXPECT_FALSE(net::peer_device_of(keys().carol, {"alice", {"laptop"}, false}, "phone"));
    EXPECT_FALSE(net::peer_device_of(keys().alice, {"alice", {"desktop"}, false}, "phone"));
    EXPECT_TRUE(net::peer_device_of(keys().alice, {"alice", {"laptop"}, false}, "phone"));
    EXPECT_FALSE(net::peer_device_of(keys().alice, {"alice", {"laptop"}, true}, "laptop"));
    take.terminate_now();
  });
}

TEST_F(PeerToPeer, ADeviceWhoseServerForTheTransferComesLaterIsReachedDirectly) {
  run_coroutine([] {
    // Alice's device listens for another transfer at first; the server of
    // "tx" comes after the wait for a device that does not answer, in the
    // same directory, and is reached through the first one's port. Her
    // other endpoint takes the connection and never answers: the one made
    // does not wait for it.
    net::TcpServer silent(true);
    silent.listen(0);
    const auto began = sched::Clock::now();
    auto directory = std::make_shared<net::PeerDirectory>();
    net::PeerServer other(keys().authority, keys().alice, keys().device.private_key(), "other");
    other.set_transfer("another tx", directory);
    std::unique_ptr<net::PeerServer> later;
    std::unique_ptr<net::PeerConnection> taken;
    sched::Thread comes("comes later", [&] {
      sched::sleep(net::limits::direct_wait * 3 / 2);
      later = std::make_unique<net::PeerServer>(keys().authority, keys().alice,
                                                keys().device.private_key(), "later");
      later->set_transfer("tx", directory);
      taken = later->accept();
    });
    net::PeerServer bob(keys().authority, keys().bob, keys().device.private_key(), "bob");
    bob.set_transfer("tx");
    net::DirectConnectionMethod method("direct", {"alice", {"laptop"}, false}, "phone",
                                       {{"127.0.0.1", other.port()}, {"127.0.0.1", silent.port()}});
    auto connection = method.connect(bob);
    ASSERT_NE(connection, nullptr);
    EXPECT_LT(sched::Clock::now() - began, net::limits::other_transfer_wait);
    sched::wait(comes);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->server(), later.get());
    EXPECT_EQ(other.queued(), 0u);
    EXPECT_TRUE(other.connected().empty());
    connection.reset();
    taken.reset();
  });
}

TEST(RelayConnectionMethod, ASilentRelayIsCutOffAndLongIdentifiersRefused) {
  net_test::RelayProcess silent({"--silent"});
  run_coroutine([&] {
    Side side(false, keys().bob, {"alice", {"laptop"}, false});
    side.relay = {"127.0.0.1", silent.port()};
    side.pin = silent.fingerprint();
    net::PeerServer server(keys().authority, keys().bob, keys().device.private_key(), "bob");
    net::RelayConnectionMethod method("relayed", side.user, "phone", side, "tx",
                                      std::chrono::seconds(5), std::chrono::milliseconds(300));
    EXPECT_THROW(method.connect(server), net::TimeoutError);

    EXPECT_EQ(net::relay_greeting(std::string(255, 'x')).substr(0, 2), std::string("\0\xff", 2));
    net::RelayConnectionMethod long_id("relayed", side.user, "phone", side, std::string(256, 'x'));
    EXPECT_THROW(long_id.connect(server), vimo::Error);

    // Another certificate than the pinned one.
    side.pin.assign(20, 0);
    EXPECT_THROW(method.connect(server), net::FingerprintError);
  });
}

TEST(RelayConnectionMethod, BothEndsSendSmallFramesAtOnce) {
  // Both devices connect to the relay: a call's small frames that waited
  // for the acknowledgement of the frame before them (which the other end
  // delays) would stall every exchange of calls.
  net_test::RelayProcess relay;
  run_coroutine([&] {
    RelayedPair pair(relay);
    net::PeerServer alice_server(keys().authority, keys().alice, keys().device.private_key(),
                                 "alice");
    net::PeerServer bob_server(keys().authority, keys().bob, keys().device.private_key(), "bob");
    net::RelayConnectionMethod from_alice("relayed", pair.alice.user, "laptop", pair.alice,
                                          "tx-relay");
    net::RelayConnectionMethod from_bob("relayed", pair.bob.user, "phone", pair.bob, "tx-relay");
    std::unique_ptr<net::PeerConnection> at_alice, at_bob;
    sched::Thread other("bob connects", [&] { at_bob = from_bob.connect(bob_server); });
    at_alice = from_alice.connect(alice_server);
    sched::wait(other);
    for (net::PeerConnection* end : {at_alice.get(), at_bob.get()}) {
      ASSERT_NE(end, nullptr);
      auto* tls = dynamic_cast<net::TlsSocket*>(&end->stream());
      ASSERT_NE(tls, nullptr);
      boost::asio::ip::tcp::no_delay option;
      tls->layer().get_option(option);
      EXPECT_TRUE(option.value()) << (end == at_alice.get() ? "alice" : "bob");
    }
  });
}

TEST(PeerToPeerTransfer, AnnouncementsThinOut) {
  std::vector<int> announced;
  for (int n = 1; n <= 300; ++n)
    if (net::PeerToPeerTransfer::announced(n)) announced.push_back(n);
  EXPECT_EQ(announced, (std::vector<int>{1,  2,  3,  4,  5,  6,  7,  8,   9,   10, 20,
                                         30, 40, 50, 60, 70, 80, 90, 100, 200, 300}));
}

}  // namespace
