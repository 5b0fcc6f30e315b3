#pragma once
// The peer servers of one device's transfers, by which an incoming
// connection reaches the transfer it was made for.
#include <vector>

#include "crypto/bytes.hh"
#include "crypto/identity/key_record.hh"

namespace net {

class PeerServer;

/// PeerDirectory lists the peer servers a device keeps for its transfers,
/// each listening on a port of its own. The service knows one set of
/// endpoints per device, those of the transfer that published last, so a
/// peer dialling for another of the same two devices' transfers reaches
/// the wrong server; that server finds here the one whose transfer the
/// peer's tag proves and hands the connection over (PeerServer). One per
/// engine, shared by its servers; a server joins with
/// PeerServer::set_transfer and leaves when it is destroyed. Coroutines of
/// one scheduler only.
class PeerDirectory {
 public:
  PeerDirectory() = default;
  PeerDirectory(const PeerDirectory&) = delete;
  PeerDirectory& operator=(const PeerDirectory&) = delete;

  void add(PeerServer& server);
  void remove(PeerServer& server);

  /// The server, other than `except`, whose own record is `own` and whose
  /// transfer gives `tag` for the two challenges (transfer_tag, the
  /// sender's challenge first); null when there is none.
  PeerServer* find(const crypto::Bytes& tag, const crypto::Bytes& sender_challenge,
                   const crypto::Bytes& receiver_challenge, const crypto::KeyRecord& own,
                   const PeerServer* except) const;

  std::size_t size() const { return servers_.size(); }

 private:
  std::vector<PeerServer*> servers_;
};

}  // namespace net
