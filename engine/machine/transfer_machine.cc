#include "engine/machine/transfer_machine.hh"

#include "engine/transaction.hh"
#include "vimo/exception.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.TransferMachine");

namespace engine {
namespace transfer {

TransferMachine::TransferMachine(Transaction& transaction_, std::uint32_t id_)
    : transaction(transaction_), id(id_) {}

TransferMachine::~TransferMachine() = default;

void TransferMachine::finish(const std::string& reason) {
  if (!finishing) finish_reason = reason;
  finishing = true;
}

void TransferMachine::wake() { VIMO_LOG(3, "%s: woken", origin); }

void TransferMachine::on_status(std::int32_t status) {
  VIMO_LOG(3, "%s: server status %s", origin, status);
}

void TransferMachine::peer_available(const Endpoints&, const Endpoints&) {}

void TransferMachine::peer_unavailable() {}

void TransferMachine::on_presence(const std::string&, bool, const vimo::UUID&, bool) {}

void TransferMachine::action() {}

float TransferMachine::progress() const { return 0.0f; }

std::string TransferMachine::transaction_id() const {
  std::string text = transaction.server_id();
  if (text.empty()) throw vimo::Error("the transaction has no server identifier yet");
  return text;
}

ReceivingMachine::~ReceivingMachine() = default;

}  // namespace transfer
}  // namespace engine
