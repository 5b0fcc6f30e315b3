#pragma once
// The seam between the peer machines and the road through the stored copy
// the service keeps for a recipient: the sending machine hands its file
// source to the road to upload, and the receiving machine takes a block
// source from it that answers the same calls as the sending device.
#include <memory>
#include <string>

#include "engine/machine/blocks/block_source.hh"

namespace server {
class PeerTransaction;
}

namespace engine {
namespace machine {

class FileSource;
class MachineHost;
class TransferMachine;

/// PeerStoreSender is what the store road sees of a sending machine.
class PeerStoreSender {
 public:
  virtual ~PeerStoreSender();
  /// The machine (its barriers, `finish`, states, transaction id).
  virtual TransferMachine& sending_machine() = 0;
  /// The transfer's files, their encrypted blocks and their progress.
  virtual FileSource& file_source() = 0;
  /// Whether the file source holds the recipient's public key, fetched on
  /// first use (suspends); `required` makes a missing key an error.
  virtual bool obtain_peer_key(bool required) = 0;
  virtual server::PeerTransaction& peer_record() = 0;
};

/// PeerStoreReceiver is what the store road sees of a receiving machine.
class PeerStoreReceiver {
 public:
  virtual ~PeerStoreReceiver();
  virtual TransferMachine& receiving_machine() = 0;
  virtual server::PeerTransaction& peer_record() = 0;
};

/// PeerStoreRoad moves a peer transfer through the stored copy.
class PeerStoreRoad {
 public:
  virtual ~PeerStoreRoad();
  /// Uploads every encrypted block of the sender's file source into the
  /// stored copy, resuming at its acknowledged progress, and tells the
  /// service that the files are stored (suspends); the encrypted bytes it
  /// uploaded. Errors propagate; failed storage requests are told to the
  /// machine's retry report.
  virtual std::uint64_t send(PeerStoreSender& sender) = 0;
  /// A block source over the stored copy of the receiver's transaction
  /// (its blocks sealed with the transfer key, at the newest version), or
  /// null when there is none.
  virtual std::unique_ptr<BlockSource> open(PeerStoreReceiver& receiver) = 0;
};

/// The store road of this build; null when it has none, and the peer
/// machines then only go directly.
std::unique_ptr<PeerStoreRoad> make_peer_store_road(MachineHost& host);

}  // namespace machine
}  // namespace engine
