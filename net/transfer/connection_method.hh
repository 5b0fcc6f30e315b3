#pragma once
// net/transfer/: the peer-to-peer transfer: connection methods, its state machine, services.
// The ways of getting one connection to the other device of a transaction.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/limits.hh"
#include "net/peer/peer_connection.hh"
#include "net/peer/peer_server.hh"
#include "net/transfer/peer_services.hh"
#include "vimo/core/printable.hh"

namespace net {

/// ConnectionMethod is one way of reaching the peer device: its `connect`
/// yields an authenticated connection or nothing. A connection is kept only
/// when the peer's record belongs to a device of the expected user.
class ConnectionMethod : public vimo::Printable {
 public:
  ConnectionMethod(std::string name, PeerUser user, std::string own_device);
  ~ConnectionMethod() override;

  /// Tries once (suspends); see the kinds.
  virtual std::unique_ptr<PeerConnection> connect(PeerServer& server) = 0;
  const std::string& name() const { return name_; }

 protected:
  /// `connection` when its peer is a device of the user, else nothing (the
  /// connection is closed).
  std::unique_ptr<PeerConnection> accepted(std::unique_ptr<PeerConnection> connection) const;
  const PeerUser& user() const { return user_; }

 private:
  std::string name_;
  PeerUser user_;
  std::string own_device_;
};

/// DirectConnectionMethod connects to all the peer's published endpoints at
/// once and keeps the first connection made within limits::direct_wait;
/// failures of single endpoints, refusals and "already connected" are
/// logged and yield nothing; later successes are closed. An endpoint that
/// answers for another transfer is dialled again after
/// limits::other_transfer_pause, and the wait then lasts up to
/// limits::other_transfer_wait: the device is there, and its server for
/// this transfer may come later. `used_up`, when given, is called once
/// every endpoint's attempt has ended without a connection: refused,
/// unreachable, not the device, or cut off when the wait is over.
class DirectConnectionMethod : public ConnectionMethod {
 public:
  DirectConnectionMethod(std::string name, PeerUser user, std::string own_device,
                         std::vector<Endpoint> endpoints,
                         std::function<void()> used_up = std::function<void()>());
  /// Suspends for at most limits::direct_wait, or limits::other_transfer_wait
  /// once the device answered for another transfer; never raises but for the
  /// coroutine's termination.
  std::unique_ptr<PeerConnection> connect(PeerServer& server) override;
  void print(std::ostream& out) const override;

 private:
  std::vector<Endpoint> endpoints_;
  std::function<void()> used_up_;
};

/// RelayConnectionMethod connects through the service's relay: TLS with
/// the relay's pinned certificate, a greeting (0, the identifier's length
/// in one byte, the identifier), the relay's one-byte answer once the peer
/// is there too, then the key-record handshake with the peer inside the
/// tunnel. Every step has its time limit (limits.hh).
class RelayConnectionMethod : public ConnectionMethod {
 public:
  RelayConnectionMethod(std::string name, PeerUser user, std::string own_device,
                        PeerService& service, std::string transaction,
                        sched::Duration connect_time = limits::relay_connect_time,
                        sched::Duration answer_time = limits::relay_answer_time);
  /// Suspends. Raises the service's errors, the network errors of the
  /// connection, the greeting and the answer (net::TimeoutError for a
  /// silent relay, net::FingerprintError for another certificate), the
  /// handshake's errors, and vimo::Error for an identifier longer than 255
  /// bytes (nothing is sent). Yields nothing for a peer of another user.
  std::unique_ptr<PeerConnection> connect(PeerServer& server) override;
  void print(std::ostream& out) const override;

 private:
  PeerService* service_;
  std::string transaction_;
  sched::Duration connect_time_;
  sched::Duration answer_time_;
};

/// The relay's greeting for `transaction`; vimo::Error when the identifier
/// does not fit its one-byte length.
std::string relay_greeting(const std::string& transaction);

}  // namespace net
