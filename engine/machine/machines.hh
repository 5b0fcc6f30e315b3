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
#include "engine/machine/peer_receive_machine.hh"
#include "engine/machine/peer_send_machine.hh"
#include "engine/machine/transfer_machine.hh"

namespace server {
class Transaction;
}

namespace engine {
namespace transfer {

/// LinkSendMachine uploads files to be shared as a link.
class LinkSendMachine : public TransferMachine {
 public:
  LinkSendMachine(Transaction& transaction, std::uint32_t id, const Files& files,
                  const std::string& message, const Record& record);
  LinkSendMachine(Transaction& transaction, std::uint32_t id, const Record& record, bool local);
  Record record;
};

/// CloudReceiveMachine receives files from the server's storage.
class CloudReceiveMachine : public TransferMachine, public ReceivingMachine {
 public:
  CloudReceiveMachine(Transaction& transaction, std::uint32_t id, const Record& record);
  void accept(const boost::optional<std::string>& destination) override;
  void reject() override;
  Record record;
};

/// BuiltinReceiveMachine receives the built-in sender's files from a
/// local path.
class BuiltinReceiveMachine : public TransferMachine, public ReceivingMachine {
 public:
  BuiltinReceiveMachine(Transaction& transaction, std::uint32_t id, const Record& record,
                        const std::string& files, const crypto::Identity& identity,
                        std::int64_t delay);
  void accept(const boost::optional<std::string>& destination) override;
  void reject() override;
  void on_presence(const std::string& user, bool online, const vimo::UUID& device,
                   bool connected) override;
  void peer_available(const Endpoints& local, const Endpoints& external) override;
  Record record;
  std::string files;
  std::int64_t delay;
  /// What the transaction told the machine.
  bool accepted = false;
  bool sender_online = false;
  bool sender_available = false;
};

}  // namespace transfer
}  // namespace engine
