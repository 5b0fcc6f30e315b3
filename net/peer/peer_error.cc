/*
 * Gives the handshake errors their texts; the network error formats its cause into the message and
 * passes it up through PeerHandshakeError, so handlers of that type catch it too.
 */
#include "net/peer/peer_error.hh"

#include "vimo/core/format.hh"

namespace net {
namespace {
constexpr const char* already_connected = "already connected to this peer";
constexpr const char* invalid_peer = "peer key record refused";
constexpr const char* other_transfer = "the peer connected for another transfer";
// With the text "reset" the message ends in "handshake: reset".
constexpr const char* network_failure = "network failure during the peer handshake: %s";
}  // namespace

AlreadyConnected::AlreadyConnected() : Error(already_connected) {}

InvalidPeer::InvalidPeer() : Error(invalid_peer) {}

OtherTransfer::OtherTransfer() : Error(other_transfer) {}

PeerHandshakeError::PeerHandshakeError(const std::string& message) : Error(message) {}

PeerHandshakeNetworkError::PeerHandshakeNetworkError(const std::string& text)
    : PeerHandshakeError(vimo::format_string(network_failure, text)) {}

}  // namespace net
