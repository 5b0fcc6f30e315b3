#include "net/peer_to_peer_transfer.hh"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "crypto/key_pair.hh"
#include "net/connection_method.hh"
#include "net/peer_procedures.hh"
#include "net/tests/relay_process.hh"
#include "sched/net/errors.hh"
#include "sched/tests/helpers.hh"
#include "sched/thread.hh"
#include "sched/wait.hh"
#include "vimo/finally.hh"
#include "vimo/format.hh"

namespace {

using sched::testing::run_coroutine;

struct Keys {
  crypto::Identity authority{crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024)};
  crypto::KeyPair device = crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024);
  crypto::KeyRecord alice{"alice", "laptop", device.public_key(), authority};
  crypto::KeyRecord bob{"bob", "phone", device.public_key(), authority};
  crypto::KeyRecord carol{"carol", "tablet", device.public_key(), authority};
};
const Keys& keys() {
  static const Keys made;
  return made;
}

// One side of a transfer: its machine, its peer part and the service.
struct Side : net::PeerTransferOwner, net::PeerPart, net::PeerService {
  Side(bool sending, const crypto::KeyRecord& own, net::PeerUser peer)
      : sending(sending), own(own), peer(std::move(peer)) {}

  // The machine.
  std::int32_t number() const override { return sending ? 1 : 2; }
  std::string transaction_id() const override { return transaction; }
  sched::Barrier& completed() override { return completed_; }
  sched::Barrier& stopped() override { return stopped_; }
  sched::Barrier& failed() override { return failed_; }
  sched::Barrier& pause() override { return pause_; }
  void set_transaction_state(std::int32_t s) override { state = s; }
  std::int32_t transaction_state() const override { return state; }
  void set_error_text(const std::string& text) override { error = text; }
  bool finished() const override { return finished_; }
  double progress() const override { return finished_ ? 1.0 : 0.0; }
  net::PeerUser peer_user() override { return peer; }
  std::string own_device() const override { return own.second(); }

  // The peer part: the sender serves a file set and a key, the receiver
  // fetches them and says it is done.
  net::PeerTransferOwner& owner() override { return *this; }
  std::unique_ptr<net::RpcBase> make_procedures(net::ChannelMux& mux) override {
    auto p = std::make_unique<Procedures>(mux);
    p->version.set_handler([] { return net::PeerProcedures::own_version(); });
    if (sending) {
      p->file_set.set_handler([] { return net::PeerProcedures::FileSet{1, 3, {{"a", 3}}}; });
      p->transfer_key.set_handler([] { return crypto::Bytes(vimo::Buffer("k", 1)); });
      p->read_block_v3.set_handler([](std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t) {
        return crypto::Bytes(vimo::Buffer("abc", 3));
      });
      p->finish.set_handler([this] { finished_ = true; });
    }
    return p;
  }
  void run_transfer(net::RpcBase& base) override {
    auto& p = static_cast<Procedures&>(base);
    if (sending) {
      p.table.run();
      return;
    }
    sched::Thread serving("receiver serves", [&] { p.table.run(); });
    vimo::SafeFinally stop([&] { serving.terminate_now(); });
    got = p.file_set.call().pairs.at(0).first + ":" + p.transfer_key.call().buffer().string() +
          ":" + p.read_block_v3.call(0, 0, 3, 0).buffer().string() + ":" +
          vimo::format_string("%s", p.peer_version());
    p.finish.call();
    finished_ = true;
  }
  double progress_of() const { return progress(); }
  bool done() const override { return finished_; }
  const crypto::Identity& authority() const override { return keys().authority; }
  const crypto::KeyRecord& device_record() const override { return own; }
  const crypto::PrivateKey& device_key() const override { return keys().device.private_key(); }

  // The service.
  void endpoints(const std::string&, const std::string&, const std::vector<net::Endpoint>& local,
                 const std::vector<net::Endpoint>& published) override {
    this->local = local;
    this->published = published;
  }
  net::Endpoint relay_endpoint(const std::string&) override { return relay; }
  net::Fingerprint relay_fingerprint() const override { return pin; }
  void connection_event(const std::string&, const std::string& method, std::int32_t) override {
    methods.push_back(method);
  }

  struct Procedures : net::RpcBase, net::PeerProcedures {
    explicit Procedures(net::ChannelMux& mux) : RpcBase(mux), PeerProcedures(mux) {}
  };

  bool sending;
  crypto::KeyRecord own;
  net::PeerUser peer;
  std::string transaction = "tx-42";
  sched::Barrier completed_, stopped_, failed_, pause_;
  std::int32_t state = 0;
  std::string error;
  bool finished_ = false;
  std::string got;
  std::vector<net::Endpoint> local, published;
  net::Endpoint relay{"127.0.0.1", 1};
  net::Fingerprint pin;
  std::vector<std::string> methods;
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
    EXPECT_EQ(receiver.got, "a:k:abc:0.9.40");
    EXPECT_TRUE(sender.finished_);
    EXPECT_FALSE(sender.failed_.opened());
    EXPECT_FALSE(receiver.failed_.opened());
    ASSERT_EQ(receiver.local.size(), 1u);
    EXPECT_EQ(receiver.local[0].host, "127.0.0.1");
    EXPECT_TRUE(receiver.published.empty());
  });
}

TEST_F(PeerToPeer, TwoDevicesMeetThroughTheRelay) {
  net_test::RelayProcess relay;
  run_coroutine([&] {
    Side sender(true, keys().alice, {"bob", {"phone"}, false});
    Side receiver(false, keys().bob, {"alice", {"laptop"}, false});
    for (Side* s : {&sender, &receiver}) {
      s->relay = {"127.0.0.1", relay.port()};
      s->pin = relay.fingerprint();
    }
    run_both(sender, receiver, false);
    EXPECT_EQ(receiver.got, "a:k:abc:0.9.40");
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

TEST(RelayConnectionMethod, ASilentRelayIsCutOffAndLongIdentifiersRefused) {
  net_test::RelayProcess silent({"--silent"});
  run_coroutine([&] {
    Side side(false, keys().bob, {"alice", {"laptop"}, false});
    side.relay = {"127.0.0.1", silent.port()};
    side.pin = silent.fingerprint();
    net::PeerServer server(keys().authority, keys().bob, keys().device.private_key(), "bob");
    net::RelayConnectionMethod method("relayed", side.peer, "phone", side, "tx",
                                      std::chrono::seconds(5), std::chrono::milliseconds(300));
    EXPECT_THROW(method.connect(server), net::TimeoutError);

    EXPECT_EQ(net::relay_greeting(std::string(255, 'x')).substr(0, 2), std::string("\0\xff", 2));
    net::RelayConnectionMethod long_id("relayed", side.peer, "phone", side, std::string(256, 'x'));
    EXPECT_THROW(long_id.connect(server), vimo::Error);

    // Another certificate than the pinned one.
    side.pin.assign(20, 0);
    EXPECT_THROW(method.connect(server), net::FingerprintError);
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
