/*
 * Ties a socket to a peer's record: both constructors take the socket over and limit its write
 * time, and stream() lends it out by reference.
 */
#include "net/peer/peer_connection.hh"

#include <ostream>

#include "net/limits.hh"
#include "net/peer/peer_server.hh"
#include "sched/net/errors.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("net.PeerConnection");

namespace net {
namespace {
constexpr const char* no_socket = "peer connection has no socket";
}  // namespace

PeerConnection::PeerConnection(PeerServer* server, const crypto::KeyRecord& peer,
                               std::unique_ptr<Socket>& socket)
    : server_(server), peer_(peer), socket_(std::move(socket)) {
  if (socket_) socket_->write_limit(limits::write_time);
}

PeerConnection::PeerConnection(std::unique_ptr<Socket> socket)
    : server_(nullptr), socket_(std::move(socket)) {
  if (socket_) socket_->write_limit(limits::write_time);
}

PeerConnection::~PeerConnection() {
  // The reset below may suspend, so the server is left first and other coroutines no longer find a
  // closing connection there.
  if (server_) server_->forget(*this);
  socket_.reset();
}

std::iostream& PeerConnection::stream() {
  // Both constructors accept a null socket, so a missing one is reported here.
  if (!socket_) throw Error(no_socket);
  return *socket_;
}

void PeerConnection::print(std::ostream& out) const { out << "Peer(" << peer_ << ")"; }

}  // namespace net
