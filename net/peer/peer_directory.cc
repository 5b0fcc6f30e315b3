/*
 * Keeps non-owning server pointers in the order they joined and searches them by computing each
 * candidate's tag from the two challenges, so a server must be removed before it dies.
 */
#include "net/peer/peer_directory.hh"

#include <algorithm>

#include "net/peer/peer_proof.hh"
#include "net/peer/peer_server.hh"

namespace net {

void PeerDirectory::add(PeerServer& server) {
  if (std::find(servers_.begin(), servers_.end(), &server) == servers_.end())
    servers_.push_back(&server);
}

void PeerDirectory::remove(PeerServer& server) {
  servers_.erase(std::remove(servers_.begin(), servers_.end(), &server), servers_.end());
}

PeerServer* PeerDirectory::find(const crypto::Bytes& tag, const crypto::Bytes& sender_challenge,
                                const crypto::Bytes& receiver_challenge,
                                const crypto::KeyRecord& own, const PeerServer* except) const {
  for (PeerServer* server : servers_) {
    // An empty transfer would still hash to a tag, so such servers are skipped before the digest
    // is computed.
    if (server == except || server->transfer().empty() || server->own_record() != own) continue;
    if (transfer_tag(server->transfer(), sender_challenge, receiver_challenge) == tag)
      return server;
  }
  return nullptr;
}

}  // namespace net
