#pragma once
// The errors of the peer handshake: a refusal by either side, or a peer that
// broke the exchange. Like every error of the network layer they derive
// from net::Error; handlers that mean a failed connection rather than a
// refusal catch these first.
#include <string>

#include "sched/net/errors.hh"

namespace net {

/// AlreadyConnected is a second connection between two devices that keep
/// one already; raised by both of its ends.
class AlreadyConnected : public Error {
 public:
  AlreadyConnected();
};

/// InvalidPeer is a key record that one side refused: not signed by the
/// authority, or not the peer the caller asked for.
class InvalidPeer : public Error {
 public:
  InvalidPeer();
};

/// OtherTransfer is a connection between the right two devices that the
/// other side made for another transfer between them (the devices' endpoints
/// are those of the transfer that published last); raised by both ends.
class OtherTransfer : public Error {
 public:
  OtherTransfer();
};

/// PeerHandshakeError is a peer that broke the handshake: an unknown
/// verdict, our own record, or a record registered twice.
class PeerHandshakeError : public Error {
 public:
  explicit PeerHandshakeError(const std::string& message);
};

/// PeerHandshakeNetworkError is a network failure (closed connection, time
/// limit) in the middle of the handshake, with the failure's text.
class PeerHandshakeNetworkError : public PeerHandshakeError {
 public:
  explicit PeerHandshakeNetworkError(const std::string& text);
};

}  // namespace net
