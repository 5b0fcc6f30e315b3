#pragma once
// One side of a peer-to-peer transfer for the tests: a transfer machine, a
// peer part and a service in one object. The sender serves a one-file set,
// a key and a block; the receiver fetches them, records what it got and
// says it is done.
#include <memory>
#include <string>
#include <vector>

#include "crypto/identity/identity.hh"
#include "crypto/identity/key_pair.hh"
#include "net/procedures/peer_procedures.hh"
#include "net/tests/test_owner.hh"
#include "net/transfer/peer_services.hh"
#include "sched/core/thread.hh"
#include "sched/duration.hh"
#include "vimo/core/format.hh"
#include "vimo/lifetime/finally.hh"

namespace net_test {

// One side of a transfer: its machine, its peer part and the service.
struct Side : TestOwner, net::PeerPart, net::PeerService {
  Side(bool sending, const crypto::Identity& authority, const crypto::KeyPair& device,
       const crypto::KeyRecord& own, net::PeerUser peer)
      : TestOwner(sending ? 1 : 2, "tx-42", std::move(peer)),
        sending(sending),
        authority_(authority),
        device_(device),
        own(own) {}

  // The machine: a test owner on this side's device, done once finished.
  double progress() const override { return finished_ ? 1.0 : 0.0; }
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
  void run_transfer(net::RpcBase& base, const net::PeerConnection&) override {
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
  bool done() const override { return finished_; }
  const crypto::Identity& authority() const override { return authority_; }
  const crypto::KeyRecord& device_record() const override { return own; }
  const crypto::PrivateKey& device_key() const override { return device_.private_key(); }

  // The service.
  void endpoints(const std::string&, const std::string&, const std::vector<net::Endpoint>& local,
                 const std::vector<net::Endpoint>& published) override {
    this->local = local;
    this->published = published;
    published_at.push_back(sched::Clock::now());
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
  crypto::Identity authority_;
  crypto::KeyPair device_;
  crypto::KeyRecord own;
  std::string got;
  std::vector<net::Endpoint> local, published;
  /// When the endpoints were published, first first.
  std::vector<sched::Clock::time_point> published_at;
  net::Endpoint relay{"127.0.0.1", 1};
  net::Fingerprint pin;
  std::vector<std::string> methods;
};

}  // namespace net_test
