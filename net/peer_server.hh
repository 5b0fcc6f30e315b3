#pragma once
// The server through which a device meets other devices directly.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "crypto/identity.hh"
#include "crypto/key_record.hh"
#include "net/limits.hh"
#include "net/peer_connection.hh"
#include "net/server.hh"
#include "sched/barrier.hh"
#include "sched/duration.hh"
#include "sched/signal.hh"
#include "sched/thread.hh"

namespace net {

/// PeerServer listens on a port the system picks, authenticates every
/// incoming connection with the key-record handshake and hands them out
/// one at a time; it also opens outgoing connections with the same
/// handshake. It keeps at most one connection per peer record: every
/// connection it made must be destroyed before it is. Coroutines of the
/// building thread's scheduler only.
///
///     net::PeerServer server(authority, own_record, "device");
///     auto incoming = server.accept();                   // suspends
///     auto outgoing = server.connect("10.0.0.7", port);  // suspends
class PeerServer : public vimo::Printable {
 public:
  using Registry = std::unordered_map<crypto::KeyRecord, PeerConnection*, crypto::KeyHash>;
  using Pending = std::unordered_set<crypto::KeyRecord, crypto::KeyHash>;

  /// Listens at once (net::Error when it cannot); the accepting coroutine
  /// first runs when the caller next yields. `authority` verifies the
  /// peers' records, `own` is sent to them; each handshake must end within
  /// `handshake_time`.
  PeerServer(const crypto::Identity& authority, const crypto::KeyRecord& own,
             const std::string& name = std::string(),
             sched::Duration handshake_time = limits::peer_handshake_time);
  ~PeerServer() override;
  PeerServer(const PeerServer&) = delete;
  PeerServer& operator=(const PeerServer&) = delete;

  /// The port it listens on; never 0.
  std::uint16_t port() const;
  /// The oldest authenticated incoming connection (suspends until there is
  /// one); the caller owns it.
  std::unique_ptr<PeerConnection> accept();
  /// Connects to `host`:`port` and runs the handshake; when `expected` is
  /// given, the peer's record must carry that first text. Raises
  /// AlreadyConnected, InvalidPeer, PeerHandshakeError or the network
  /// errors of connecting; the socket is closed then.
  std::unique_ptr<PeerConnection> connect(const std::string& host, std::uint16_t port,
                                          const std::optional<std::string>& expected = {});
  /// Authenticates the peer on `socket` and registers the connection, which
  /// takes the socket over; on failure the socket stays with the caller.
  std::unique_ptr<PeerConnection> handshake(std::unique_ptr<Socket>& socket,
                                            const std::optional<std::string>& expected = {});

  const crypto::KeyRecord& own_record() const { return own_; }
  const Registry& connected() const { return connected_; }
  const Pending& pending() const { return pending_; }
  /// How many authenticated connections wait for `accept`.
  std::size_t queued() const { return queue_.size(); }
  const sched::Barrier& ready() const { return ready_; }

  void print(std::ostream& out) const override;

 private:
  friend class PeerConnection;
  void serve();
  void forget(PeerConnection& connection);

  Registry connected_;
  Pending pending_;
  crypto::Identity authority_;
  crypto::KeyRecord own_;
  std::string name_;
  sched::Duration handshake_time_;
  TcpServer listener_;
  std::unique_ptr<sched::Thread> acceptor_;
  sched::Barrier ready_;
  std::deque<std::unique_ptr<PeerConnection>> queue_;
  sched::Signal pending_changed_;
};

}  // namespace net
