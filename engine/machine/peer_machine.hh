#pragma once
// The part every machine that moves a transfer between two devices shares.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/machine/transfer_machine.hh"
#include "net/peer_services.hh"
#include "net/peer_to_peer_transfer.hh"
#include "net/peer_transfer_owner.hh"

namespace server {
class PeerTransaction;
}

namespace engine {
namespace transfer {

/// PeerMachine is the peer part of a transfer machine: the action of the
/// transfer state runs a peer-to-peer transfer (net::PeerToPeerTransfer)
/// to the other device of the transaction, which publishes this device's
/// endpoints, connects directly or through the relay and then hands the
/// connection's procedures to the derived machine. It implements what the
/// peer code needs of its owner and of the service over the client state
/// and its server client, learns the peer's endpoints from the service
/// while it connects, and reports statuses and pauses to the service. A
/// wake starts the transfer state anew.
///
/// Engine thread only.
class PeerMachine : public virtual TransferMachine,
                    public net::PeerTransferOwner,
                    public net::PeerPart,
                    public net::PeerService {
 public:
  PeerMachine(Transaction& transaction, std::uint32_t id);
  ~PeerMachine() override;

  server::PeerTransaction& peer_record() const;

  // What the transaction calls.
  void peer_available(const Endpoints& local, const Endpoints& external) override;
  void peer_unavailable() override;

  // net::PeerTransferOwner.
  std::int32_t number() const override { return static_cast<std::int32_t>(id); }
  /// The identifier text, empty while the service has not given one.
  std::string transaction_id() const override;
  sched::Barrier& completed() override { return done_barrier; }
  sched::Barrier& stopped() override { return cancel_barrier; }
  sched::Barrier& failed() override { return fail_barrier; }
  sched::Barrier& pause() override;
  void set_transaction_state(std::int32_t state) override;
  std::int32_t transaction_state() const override;
  void set_error_text(const std::string& text) override;
  net::PeerUser peer_user() override;
  std::string own_device() const override;

  // net::PeerPart.
  net::PeerTransferOwner& owner() override { return *this; }
  const crypto::Identity& authority() const override;
  const crypto::KeyRecord& device_record() const override;
  const crypto::PrivateKey& device_key() const override;

  // net::PeerService.
  void endpoints(const std::string& transaction, const std::string& device,
                 const std::vector<net::Endpoint>& local,
                 const std::vector<net::Endpoint>& public_endpoints) override;
  net::Endpoint relay_endpoint(const std::string& transaction) override;
  net::Fingerprint relay_fingerprint() const override;

  /// The connector of the running transfer, or null.
  net::PeerToPeerTransfer* connector() const { return connector_.get(); }
  /// The public key the connected peer proved it holds, or null.
  const crypto::PublicKey* connected_peer_key() const;

 protected:
  /// Runs the peer-to-peer transfer until it ends (suspends).
  void transfer() override;
  void push_status(std::int32_t status) override;
  void on_paused(bool paused) override;
  /// The other device of the transaction (nil while unknown).
  virtual vimo::UUID peer_device() const = 0;
  /// The other user of the transaction.
  virtual std::string peer_user_id() const = 0;

 private:
  /// Asks the service for the peer device's endpoints while connecting.
  void watch_endpoints();

  std::unique_ptr<net::PeerToPeerTransfer> connector_;
  std::vector<net::Endpoint> known_first_, known_second_;
  bool endpoints_known_ = false;
};

}  // namespace transfer
}  // namespace engine
