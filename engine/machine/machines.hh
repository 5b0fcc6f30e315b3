#pragma once
// The transfer machines the transactions create.
//
// These classes are the seam between the client state and the transfer
// machines: their constructors are the ones the transactions call, and
// each records which one built it. The transfers themselves are the
// machines' own work, which replaces these bodies.
#include <list>
#include <memory>
#include <string>

#include <boost/optional.hpp>

#include "crypto/identity.hh"
#include "engine/machine/cloud_receive_machine.hh"
#include "engine/machine/link_send_machine.hh"
#include "engine/machine/simulated_receive_machine.hh"
#include "engine/machine/transfer_machine.hh"

namespace server {
class Transaction;
}

namespace engine {
namespace transfer {

using Record = std::shared_ptr<server::Transaction>;
using Files = std::list<std::string>;

/// PeerSendMachine sends files to a person's device.
class PeerSendMachine : public TransferMachine {
 public:
  /// A new transfer.
  PeerSendMachine(Transaction& transaction, std::uint32_t id, const std::string& recipient,
                  const Files& files, const std::string& message, const Record& record,
                  const crypto::Identity& identity);
  /// A transfer restored from the server's record.
  PeerSendMachine(Transaction& transaction, std::uint32_t id, const Record& record,
                  const crypto::Identity& identity, bool local);
  /// A transfer resumed from this device's snapshot.
  PeerSendMachine(Transaction& transaction, std::uint32_t id, const Files& files,
                  const std::string& message, const Record& record,
                  const crypto::Identity& identity);
  Record record;
};

/// PeerReceiveMachine receives files from the sending device.
class PeerReceiveMachine : public TransferMachine, public ReceivingMachine {
 public:
  PeerReceiveMachine(Transaction& transaction, std::uint32_t id, const Record& record);
  void accept(const boost::optional<std::string>& destination) override;
  void reject() override;
  Record record;
};

}  // namespace transfer
}  // namespace engine
