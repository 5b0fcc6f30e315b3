#pragma once
// What the peer-to-peer transfer needs of the server API client, the
// client state and the peer part of its transfer machine.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/identity/identity.hh"
#include "crypto/identity/key_record.hh"
#include "crypto/keys/private_key.hh"
#include "net/framing/channel.hh"
#include "net/peer/peer_directory.hh"
#include "net/transfer/peer_transfer.hh"

namespace net {

class PeerConnection;

/// The SHA-1 fingerprint of a certificate: 20 bytes.
using Fingerprint = std::vector<unsigned char>;

/// PeerService is the service as the peer code reaches it: publishing this
/// device's endpoints, the relay of a transaction and the engine's event
/// queue. Implemented over the server API client by the client state; its
/// calls suspend and raise the server API client's errors.
class PeerService {
 public:
  virtual ~PeerService();
  /// Records where this device can be reached for `transaction`.
  virtual void endpoints(const std::string& transaction, const std::string& device,
                         const std::vector<Endpoint>& local,
                         const std::vector<Endpoint>& public_endpoints) = 0;
  /// The relay that joins the two devices of `transaction`.
  virtual Endpoint relay_endpoint(const std::string& transaction) = 0;
  /// The pinned fingerprint of the relay's certificate (a setting).
  virtual Fingerprint relay_fingerprint() const = 0;
  /// Posts the peer-connection event when the engine has an event queue.
  virtual void connection_event(const std::string& transaction, const std::string& method,
                                std::int32_t attempts);
};

/// PeerPart is the peer part of a transfer machine: it makes the procedure
/// table of a connection and runs the transfer over it; it holds the
/// identity that verifies peers' records and this device's record.
class PeerPart {
 public:
  virtual ~PeerPart();
  virtual PeerTransferOwner& owner() = 0;
  /// The table of the peer protocol on `mux`; the caller owns it.
  virtual std::unique_ptr<RpcBase> make_procedures(ChannelMux& mux) = 0;
  /// Runs the exchange over `procedures`, made on `connection` (suspends);
  /// raises its errors.
  virtual void run_transfer(RpcBase& procedures, const PeerConnection& connection) = 0;
  virtual double progress() const = 0;
  virtual bool done() const = 0;
  /// The transfer without the peer, while its device is away (through a
  /// stored copy, where the machine has one); suspends. Returns once done
  /// or given up, and the transfer then waits for the device to come back.
  /// Waits for ever by default.
  virtual void transfer_without_peer();
  /// The authority whose signature a peer's record must carry.
  virtual const crypto::Identity& authority() const = 0;
  /// This device's key record, sent to peers.
  virtual const crypto::KeyRecord& device_record() const = 0;
  /// The private key of the record's public key, which proves to peers
  /// that this device holds the record.
  virtual const crypto::PrivateKey& device_key() const = 0;
  /// The directory of this device's transfers' peer servers, through which
  /// a peer that dials another transfer's server reaches this one's; null:
  /// such a peer is refused.
  virtual std::shared_ptr<PeerDirectory> directory() { return nullptr; }
  /// `peer` proved its key and connected for this transfer while the
  /// transfer was not connecting (it waited for the device, or ran its
  /// exchange on an older connection): news that the device is there. The
  /// transfer takes the connection once it connects. Nothing by default.
  virtual void peer_connected(const crypto::KeyRecord&) {}
};

/// Whether `record` belongs to a device of `user` (and not to this device
/// when the transfer goes to the user's own devices).
bool peer_device_of(const crypto::KeyRecord& record, const PeerUser& user,
                    const std::string& own_device);

}  // namespace net
