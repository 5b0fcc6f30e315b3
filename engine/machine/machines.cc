#include "engine/machine/machines.hh"

#include "vimo/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.machines");

namespace engine {
namespace transfer {

PeerSendMachine::PeerSendMachine(Transaction& transaction, std::uint32_t id,
                                 const std::string& recipient, const Files& files,
                                 const std::string&, const Record& record_, const crypto::Identity&)
    : TransferMachine(transaction, id), record(record_) {
  origin = "peer-send new";
  VIMO_LOG(2, "%s to %s, %s files", origin, recipient, files.size());
}

PeerSendMachine::PeerSendMachine(Transaction& transaction, std::uint32_t id, const Record& record_,
                                 const crypto::Identity&, bool local)
    : TransferMachine(transaction, id), record(record_) {
  origin = local ? "peer-send restore local" : "peer-send restore";
  VIMO_LOG(2, "%s", origin);
}

PeerSendMachine::PeerSendMachine(Transaction& transaction, std::uint32_t id, const Files& files,
                                 const std::string&, const Record& record_, const crypto::Identity&)
    : TransferMachine(transaction, id), record(record_) {
  origin = "peer-send resume";
  VIMO_LOG(2, "%s, %s files", origin, files.size());
}

PeerReceiveMachine::PeerReceiveMachine(Transaction& transaction, std::uint32_t id,
                                       const Record& record_)
    : TransferMachine(transaction, id), record(record_) {
  origin = "peer-receive";
}

void PeerReceiveMachine::accept(const boost::optional<std::string>&) {
  VIMO_LOG(2, "%s: accepted", origin);
}

void PeerReceiveMachine::reject() { VIMO_LOG(2, "%s: rejected", origin); }

}  // namespace transfer
}  // namespace engine
