#include "engine/machine/machines.hh"

#include "vimo/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.machines");

namespace engine {
namespace transfer {

LinkSendMachine::LinkSendMachine(Transaction& transaction, std::uint32_t id, const Files& files,
                                 const std::string&, const Record& record_)
    : TransferMachine(transaction, id), record(record_) {
  origin = "link-send new";
  VIMO_LOG(2, "%s, %s files", origin, files.size());
}

LinkSendMachine::LinkSendMachine(Transaction& transaction, std::uint32_t id, const Record& record_,
                                 bool local)
    : TransferMachine(transaction, id), record(record_) {
  origin = local ? "link-send restore local" : "link-send restore";
  VIMO_LOG(2, "%s", origin);
}

CloudReceiveMachine::CloudReceiveMachine(Transaction& transaction, std::uint32_t id,
                                         const Record& record_)
    : TransferMachine(transaction, id), record(record_) {
  origin = "cloud-receive";
}

void CloudReceiveMachine::accept(const boost::optional<std::string>&) {
  VIMO_LOG(2, "%s: accepted", origin);
}

void CloudReceiveMachine::reject() { VIMO_LOG(2, "%s: rejected", origin); }

BuiltinReceiveMachine::BuiltinReceiveMachine(Transaction& transaction, std::uint32_t id,
                                             const Record& record_, const std::string& files_,
                                             const crypto::Identity&, std::int64_t delay_)
    : TransferMachine(transaction, id), record(record_), files(files_), delay(delay_) {
  origin = "builtin-receive";
}

void BuiltinReceiveMachine::accept(const boost::optional<std::string>&) { accepted = true; }

void BuiltinReceiveMachine::reject() { VIMO_LOG(2, "%s: rejected", origin); }

void BuiltinReceiveMachine::on_presence(const std::string&, bool online, const vimo::UUID&,
                                        bool connected) {
  sender_online = online && connected;
}

void BuiltinReceiveMachine::peer_available(const Endpoints&, const Endpoints&) {
  sender_available = true;
}

}  // namespace transfer
}  // namespace engine
