#pragma once
// The server through which a device meets other devices directly.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "crypto/identity/identity.hh"
#include "crypto/identity/key_record.hh"
#include "crypto/keys/private_key.hh"
#include "net/limits.hh"
#include "net/peer/peer_connection.hh"
#include "net/peer/peer_directory.hh"
#include "net/peer/peer_proof.hh"
#include "net/transport/server.hh"
#include "sched/core/thread.hh"
#include "sched/duration.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/scope.hh"
#include "sched/sync/signal.hh"

namespace net {

/// PeerServerSettings are the limits a peer server works with; the
/// defaults come from limits.hh, tests shorten them.
struct PeerServerSettings {
  /// Time each handshake may take, incoming or outgoing.
  sched::Duration handshake_time = limits::peer_handshake_time;
  /// Incoming handshakes in progress at once.
  std::size_t handshakes_max = limits::peer_handshakes_max;
  /// Incoming handshakes in progress at once from one remote address.
  std::size_t handshakes_per_address_max = limits::peer_handshakes_per_address_max;
  /// Pause after a failed accept.
  sched::Duration accept_retry_time = limits::peer_accept_retry_time;
  /// Time an authenticated incoming connection waits for `accept`.
  sched::Duration queue_time = limits::peer_queue_time;
};

/// PeerServer listens on a port the system picks, authenticates every
/// incoming connection with the key-record handshake and hands them out
/// one at a time; it also opens outgoing connections with the same
/// handshake. It keeps at most one connection per peer (records compared
/// on their signed fields): every connection it made must be destroyed
/// before it is. A handshake with a peer that the server holds a connection
/// to already is refused as "already connected" only when that connection
/// was made while the handshake ran (two made at once, one each way, or to
/// several of a peer's addresses); one made before it is stale, whatever
/// its socket says (a peer that restarts or lost its end dials anew), and
/// is aborted and forgotten once the new one is accepted at both ends: a
/// device that comes back is always let in. An authenticated incoming
/// connection that no `accept` takes within `queue_time` is closed.
/// Coroutines of the building thread's scheduler only.
///
///     net::PeerServer server(authority, own_record, own_key, "device");
///     auto incoming = server.accept();                   // suspends
///     auto outgoing = server.connect("10.0.0.7", port);  // suspends
///
/// The handshake. Each side sends, in this order: one zero byte; its key
/// record and a fresh challenge (a byte string of
/// limits::peer_challenge_bytes, random but for a tag that says the device
/// seals its blocks: PeerConnection::peer_seals_blocks); a proof, its signature over the other's
/// challenge bound to both challenges and both records (peer_proof.hh),
/// made with the private key of the public key in its own record, or an
/// empty byte string when it refuses the other's record already; and a
/// 16-bit little-endian verdict (0 already connected, 1 refused,
/// 2 accepted). It reads the same from the other side. A record is
/// accepted only when the authority signed it and its proof checks with
/// its public key, so a record replayed by someone without its key is
/// refused. Records and byte strings travel in the binary object form.
///
/// A server made for one transfer (set_transfer) says so with its first
/// byte: 1 instead of 0. When both sides' first bytes are 1, each also sends
/// a transfer tag (peer_proof.hh) right before its proof, and a side whose
/// transfer differs from the other's answers the verdict 3 (another
/// transfer) and raises OtherTransfer, as the other side does on reading it.
/// A side whose first byte is 0 takes part in the exchange without tags.
/// On a connection it accepted, a server sends its tag and proof only once
/// it has read the dialler's (the bytes are the same, only later): the
/// dialler's tag may name another transfer of this device, whose server
/// (found in the servers' PeerDirectory) then goes on with the handshake
/// as if it had accepted the connection itself, answering with its own
/// tag, and queues the connection for its own `accept`. A tag that no
/// server's transfer gives is answered with the verdict 3, and nothing is
/// registered or queued.
///
/// Every incoming handshake runs in a coroutine of its own, within
/// `handshake_time`; at most `handshakes_max` run at once (then the server
/// stops accepting until one ends) and at most `handshakes_per_address_max`
/// from one remote address (a connection past it is closed at once), so
/// silent connections cannot keep genuine peers out.
class PeerServer : public vimo::Printable {
 public:
  using Registry =
      std::unordered_map<crypto::KeyRecord, PeerConnection*, crypto::KeyHash, SignedFieldsEqual>;
  using Pending = std::unordered_set<crypto::KeyRecord, crypto::KeyHash, SignedFieldsEqual>;

  /// Listens at once (net::Error when it cannot); the accepting coroutine
  /// first runs when the caller next yields. `authority` verifies the
  /// peers' records, `own` is sent to them and `own_key`, the private key
  /// of `own`'s public key, proves that this device holds it
  /// (crypto::FormatError when the two do not belong together).
  PeerServer(const crypto::Identity& authority, const crypto::KeyRecord& own,
             const crypto::PrivateKey& own_key, const std::string& name = std::string(),
             const PeerServerSettings& settings = PeerServerSettings());
  /// Terminates the accepting coroutine and the handshakes in progress
  /// (suspends until they have ended), then deletes the connections still
  /// queued.
  ~PeerServer() override;
  PeerServer(const PeerServer&) = delete;
  PeerServer& operator=(const PeerServer&) = delete;

  /// The port it listens on; never 0.
  std::uint16_t port() const;
  /// The oldest authenticated incoming connection (suspends, without a
  /// time limit, until there is one); the caller owns it.
  std::unique_ptr<PeerConnection> accept();
  /// Connects to `host`:`port` and runs the handshake (suspends; the
  /// handshake within `handshake_time`, the connect without a limit of
  /// its own). When `expected` is given, the peer's record must carry that
  /// first text. Raises AlreadyConnected, InvalidPeer, PeerHandshakeError
  /// (PeerHandshakeNetworkError for a network failure or the time limit
  /// inside the handshake) or the network errors of connecting; the socket
  /// is closed then.
  std::unique_ptr<PeerConnection> connect(const std::string& host, std::uint16_t port,
                                          const std::optional<std::string>& expected = {});
  /// Runs the handshake on `socket`, a connection on which the peer runs it
  /// too (suspends, within `handshake_time`), and registers the connection,
  /// which takes the socket over. Any connected socket will do: the plain
  /// TCP of the direct road, or a stream already set up otherwise, such as
  /// a pinned TLS socket to the relay once its greeting has been answered
  /// (both sides then call this on their socket). The same errors as
  /// `connect`; on failure the socket stays with the caller, who closes it.
  /// When the time limit passes, the socket is aborted.
  std::unique_ptr<PeerConnection> handshake(std::unique_ptr<Socket>& socket,
                                            const std::optional<std::string>& expected = {});

  /// Makes the server one transfer's: connections made for another are
  /// refused, or handed to the server of `directory` made for it (see
  /// above). Empty: any transfer's. The server stays in `directory` (when
  /// given) until it is destroyed or set anew.
  void set_transfer(const std::string& transfer,
                    std::shared_ptr<PeerDirectory> directory = nullptr);
  const std::string& transfer() const { return transfer_; }

  const crypto::KeyRecord& own_record() const { return own_; }
  const PeerServerSettings& settings() const { return settings_; }
  const Registry& connected() const { return connected_; }
  const Pending& pending() const { return pending_; }
  /// The oldest connection that waits for `accept`; only while `ready`.
  const PeerConnection& oldest() const;
  /// How many authenticated connections wait for `accept`.
  std::size_t queued() const { return queue_.size(); }
  /// How many incoming handshakes are in progress.
  std::size_t handshaking() const { return handshakes_; }
  /// Open while authenticated connections wait for `accept`.
  const sched::Barrier& ready() const { return ready_; }
  sched::Barrier& ready() { return ready_; }

  void print(std::ostream& out) const override;

 private:
  friend class PeerConnection;
  using Clock = std::chrono::steady_clock;
  // A handshake past the exchange of records and challenges.
  struct Meeting {
    crypto::KeyRecord peer;
    // The record this side sent, and the two challenges.
    crypto::KeyRecord sent;
    crypto::Bytes own_challenge;
    crypto::Bytes peer_challenge;
  };

  void serve();
  // Runs `meet` on an incoming socket, queues the connection it makes (none
  // when another server took the socket over) and logs a failure.
  void serve_one(std::unique_ptr<Socket>& socket,
                 const std::function<std::unique_ptr<PeerConnection>()>& meet);
  // The handshake; on a connection it accepted (`incoming`), null when
  // another server of the directory took the socket over.
  // `began` is the handshake's place in the server's order of events
  // (next_serial), taken before its connection was made.
  std::unique_ptr<PeerConnection> meet(std::unique_ptr<Socket>& socket,
                                       const std::optional<std::string>& expected, bool incoming,
                                       std::uint64_t began);
  // Verdicts and registration, once records, proofs and tags have passed;
  // a connection to the peer registered before `began` is superseded.
  std::unique_ptr<PeerConnection> conclude(std::unique_ptr<Socket>& socket,
                                           const crypto::KeyRecord& peer,
                                           const crypto::Bytes& peer_challenge,
                                           Clock::time_point end, bool tagged, std::uint64_t began);
  // Whether the server holds a connection to `peer` made since `began`.
  bool connected_since(const crypto::KeyRecord& peer, std::uint64_t began) const;
  // Aborts and forgets `stale`, a connection to a peer that connected anew,
  // and drops it from the queue when nobody took it.
  void supersede(PeerConnection& stale);
  // Returns once the queue holds a connection.
  void wait_queued();
  // Closes the queued connections that waited past `queue_time`.
  void sweep();
  std::uint64_t next_serial() { return ++serial_; }
  // Goes on with a handshake another server accepted for this server's
  // transfer, from where that server read the dialler's tag and proof: in a
  // coroutine of its own, until `end`.
  void adopt(std::unique_ptr<Socket> socket, Meeting meeting, Clock::time_point end);
  void forget(PeerConnection& connection);

  struct Queued {
    std::unique_ptr<PeerConnection> connection;
    Clock::time_point until;
  };

  Registry connected_;
  Pending pending_;
  crypto::Identity authority_;
  crypto::KeyRecord own_;
  crypto::PrivateKey own_key_;
  std::string name_;
  std::string transfer_;
  std::shared_ptr<PeerDirectory> directory_;
  PeerServerSettings settings_;
  TcpServer listener_;
  sched::Barrier ready_;
  std::deque<Queued> queue_;
  // Handshakes begun and connections registered, in order.
  std::uint64_t serial_ = 0;
  sched::Signal pending_changed_;
  // Incoming handshakes in progress, in all and by remote address; the
  // accepting coroutine waits on `handshake_ended_` when all slots are
  // taken.
  std::size_t handshakes_ = 0;
  std::map<boost::asio::ip::address, std::size_t> handshakes_by_address_;
  sched::Signal handshake_ended_;
  sched::Scope handshakes_scope_;
  std::unique_ptr<sched::Thread> acceptor_;
  std::unique_ptr<sched::Thread> sweeper_;
};

}  // namespace net
