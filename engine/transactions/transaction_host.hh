#pragma once
// What a transaction asks of the client state that keeps it.
#include <cstdint>
#include <string>

#include "engine/machine/machine_host.hh"
#include "engine/records.hh"

namespace crypto {
class Identity;
}  // namespace crypto
namespace server {
class LinkTransaction;
class PeerTransaction;
}  // namespace server

namespace engine {

/// TransactionHost is the client state as a transaction sees it: all its
/// machine sees (MachineHost), the records the interface is shown, the
/// account's last synchronisation and this device's identity. The State
/// implements it.
///
/// Engine thread only.
class TransactionHost : public machine::MachineHost {
 public:
  ~TransactionHost() override;

  /// The interface's record of a transfer or a link in `status`.
  virtual PeerTransaction peer_transaction_record(std::uint32_t id,
                                                  const server::PeerTransaction& record,
                                                  std::int32_t status) = 0;
  /// The same record with only the people known here already: it never
  /// asks the service, so that a new transfer can be shown at once.
  virtual PeerTransaction known_peer_transaction_record(std::uint32_t id,
                                                        const server::PeerTransaction& record,
                                                        std::int32_t status) {
    return peer_transaction_record(id, record, status);
  }
  virtual LinkTransaction link_transaction_record(std::uint32_t id,
                                                  const server::LinkTransaction& record,
                                                  std::int32_t status) = 0;
  /// Queues the record for the interface.
  virtual void deliver(const PeerTransaction& record) = 0;
  virtual void deliver(const LinkTransaction& record) = 0;
  /// Whether the account was synchronised with the service this session.
  virtual bool account_synchronized() const = 0;
  /// The synchronisation result's transfer with that server id, or null.
  virtual const server::PeerTransaction* synchronized_peer(const std::string& server_id) const = 0;
  /// This device's identity.
  virtual const crypto::Identity& device_identity() const = 0;
};

}  // namespace engine
