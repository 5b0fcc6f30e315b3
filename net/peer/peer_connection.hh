#pragma once
// net/peer/: the peer server: device connections, their key-record handshake and proof.
// An authenticated connection to another device.
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "crypto/identity/key_record.hh"
#include "sched/net/socket.hh"
#include "vimo/core/printable.hh"

namespace net {

class PeerServer;

/// PeerConnection owns the socket to a peer device and, when a peer server
/// authenticated it, keeps the peer's record registered with that server
/// until it is destroyed (which flushes and closes the socket). Its writes
/// fail, the connection cut, when the peer takes nothing of them for
/// limits::write_time.
///
///     std::unique_ptr<net::PeerConnection> peer = server.accept();
///     net::FramedStream frames(peer->stream());
class PeerConnection : public vimo::Printable {
 public:
  /// What the handshake makes: takes over `socket` (left empty).
  PeerConnection(PeerServer* server, const crypto::KeyRecord& peer,
                 std::unique_ptr<Socket>& socket);
  /// A connection made elsewhere (no server, an empty record).
  explicit PeerConnection(std::unique_ptr<Socket> socket);
  /// Leaves the server's registry, then flushes and closes the socket
  /// (suspends while the last bytes are written or a TLS close runs).
  ~PeerConnection() override;
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  /// The socket as a byte stream; net::Error when there is none.
  std::iostream& stream();
  const crypto::KeyRecord& peer() const { return peer_; }
  PeerServer* server() const { return server_; }
  /// Whether the peer's challenge, which its proof signed, says that it
  /// seals the blocks it sends (promises_sealed_blocks): a receiver reads
  /// such a peer in no older block form.
  bool peer_seals_blocks() const { return peer_seals_blocks_; }

  void print(std::ostream& out) const override;

 private:
  friend class PeerServer;
  PeerServer* server_;
  // Its place in its server's order of events, once registered.
  std::uint64_t serial_ = 0;
  crypto::KeyRecord peer_;
  bool peer_seals_blocks_ = false;
  std::unique_ptr<Socket> socket_;
};

}  // namespace net
