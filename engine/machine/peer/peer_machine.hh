#pragma once
// The part every machine that moves a transfer between two devices shares.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/machine/transfer_machine.hh"
#include "net/procedures/procedure_table.hh"
#include "net/transfer/peer_services.hh"
#include "net/transfer/peer_to_peer_transfer.hh"
#include "net/transfer/peer_transfer_owner.hh"
#include "sched/sync/barrier.hh"

namespace server {
class PeerTransaction;
class User;
}  // namespace server

namespace engine {
namespace machine {

/// PeerMachine is the peer part of a transfer machine: the action of the
/// transfer state runs a peer-to-peer transfer (net::PeerToPeerTransfer)
/// to the other device of the transaction, which publishes this device's
/// endpoints, connects directly or through the relay and then hands the
/// connection's procedures to the derived machine. What the peer code needs
/// of its owner and of the service it gets from a link object over the
/// client state and its server client. It learns the peer's endpoints from
/// the service while it connects, and reports statuses and pauses to the
/// service. A wake starts the transfer state anew.
///
/// Engine thread only.
class PeerMachine : public virtual TransferMachine {
 public:
  PeerMachine(MachineTransaction& transaction, std::uint32_t id);
  ~PeerMachine() override;

  server::PeerTransaction& peer_record() const;

  // What the transaction calls.
  /// Starts the transfer anew, unless a connection to the peer carries it
  /// now: a reconnected notification channel wakes every machine, and the
  /// exchange on a live connection is not cut for it (a dead one is ended
  /// by its own call limits).
  void wake() override;
  void peer_available(const Endpoints& local, const Endpoints& external) override;
  void peer_unavailable() override;

  /// The connector of the running transfer, or null.
  net::PeerToPeerTransfer* connector() const { return connector_.get(); }
  /// The public key the connected peer proved it holds, or null.
  const crypto::PublicKey* connected_peer_key() const;
  /// The number of connection attempts of the running transfer.
  std::int32_t attempts() const;
  /// The transaction's other device came online (true) or went offline
  /// (false), as the service's presence reports tell; the derived machine
  /// decides which reports concern it. The transfer counts the device away
  /// only once it stayed reported away for limits::peer_away_grace with no
  /// live connection to it: a running connection is left alone (its own
  /// calls tell when the peer is gone), and a device reported away and back
  /// by a reconnecting notification channel changes nothing. Away, the
  /// transfer takes the road without the peer (transfer_without_peer); back,
  /// it connects again.
  virtual void peer_online(bool online);
  /// Whether the transfer counts the other device away now; and whether
  /// because the service reports it away (else because it did not connect
  /// for limits::peer_unreached_time).
  bool peer_away() const { return peer_away_; }
  /// The other device proved its key and connected for this transfer while
  /// the transfer did not connect: it is back, whatever the service said.
  void peer_connected();
  bool reported_away() const { return presence_away_; }

 protected:
  /// Runs the peer-to-peer transfer until it ends (suspends).
  void transfer() override;
  void push_status(std::int32_t status) override;
  bool status_goes_to_service() const override { return true; }
  void on_paused(bool paused) override;
  /// The procedure table of this side on a new connection.
  virtual std::unique_ptr<net::RpcBase> make_procedures(net::ChannelMux& mux) = 0;
  /// The exchange over the procedures made on `connection` (suspends).
  virtual void run_transfer(net::RpcBase& procedures, const net::PeerConnection& connection) = 0;
  /// Whether the whole transfer is complete with the peer.
  virtual bool peer_done() const = 0;
  /// The other device of the transaction (nil while unknown).
  virtual vimo::UUID peer_device() const = 0;
  /// The other user of the transaction.
  virtual std::string peer_user_id() const = 0;
  /// The transfer while the other device is away (suspends); returns once
  /// done or given up, and the transfer then waits for the device. Waits
  /// for ever here.
  virtual void transfer_without_peer();
  /// Whether the transfer has a road without the peer: only then does a
  /// device that stays away change anything (else the transfer waits for
  /// it as it connects, and any news of it coming back cannot be missed).
  virtual bool goes_without_peer() const { return false; }
  /// The road without the peer failed while the device counted away only
  /// for not connecting: the transfer waits for it to connect again.
  void road_without_peer_failed();
  /// Whether a transfer whose connection ended leaves the peer road for
  /// another one (the derived machine's transfer then takes it).
  virtual bool leaves_peer_road() const { return false; }
  /// Whether this side connects to the peer's endpoints; the other side
  /// only answers, directly or at the relay.
  virtual bool dials() const { return true; }
  /// Sets the time limits of a connection's procedure table: every call
  /// waits at most the call limit while the peer sends nothing, and a
  /// `serving` side waits at most twice as long for the next call. Past a
  /// limit the connection is dropped and the transfer connects anew.
  static void limit_calls(net::ProcedureTable& table, bool serving);

 private:
  class Link;
  /// Asks the service for the peer device's endpoints while connecting.
  void watch_endpoints();
  /// Counts the other device away once it stayed reported away for the
  /// grace with no live connection, and back once reported back.
  void watch_presence();
  /// Counts the other device away, too, once a side that only answers
  /// stayed connecting for limits::peer_unreached_time, and keeps the
  /// connector's device barriers as the counts have it.
  void watch_unreached();
  /// Away when reported away past the grace, or unreached; tells the
  /// connector when that changed.
  void apply_away();

  std::unique_ptr<Link> link_;
  std::unique_ptr<net::PeerToPeerTransfer> connector_;
  std::vector<net::Endpoint> known_first_, known_second_;
  bool endpoints_known_ = false;
  /// Open while the service reports the other device away.
  sched::Barrier reported_away_;
  std::chrono::steady_clock::time_point reported_away_at_;
  bool peer_away_ = false;
  bool presence_away_ = false;
  bool unreached_ = false;
};

}  // namespace machine
}  // namespace engine
