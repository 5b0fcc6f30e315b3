/*
 * Makes up an incoming transfer on this device: a server record filled in locally, and a receive
 * machine that takes the files from a local path. The constructor hands the record to the
 * Transaction base, then installs the machine on the same record, so base, machine and peer_record
 * share one object. Accepting drives that machine directly, reporting the sender as present under
 * the device id made up for the record.
 */
#include "engine/transactions/builtin_transaction.hh"

#include <ctime>

#include <boost/filesystem/path.hpp>

#include "engine/transactions/machines.hh"
#include "engine/transactions/transaction_host.hh"
#include "server/records/peer_transaction.hh"
#include "server/records/user.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/path.hh"

VIMO_LOG_COMPONENT("engine.BuiltinTransaction");

namespace engine {

namespace {

constexpr const char* builtin_server_id = "builtin-00001";
constexpr const char* placeholder_name = "welcome.pdf";
constexpr const char* free_text = "a few files to show how receiving works.";
constexpr const char* recipient_text = "this device";
constexpr std::int64_t placeholder_size = 30120;

}  // namespace

std::shared_ptr<server::PeerTransaction> builtin_record(TransactionHost& state,
                                                        const server::User& sender,
                                                        const std::string& files) {
  const server::Self& me = state.session_user();
  auto record = std::make_shared<server::PeerTransaction>();
  record->id = builtin_server_id;
  record->sender_id = sender.id;
  // A new random device for each record, so two built-in transfers never seem to come from the
  // same one.
  record->sender_device_id = vimo::UUID::random();
  double now = static_cast<double>(std::time(nullptr));
  record->real_1 = now;
  record->real_2 = now;
  record->text_4 = free_text;
  record->recipient_id = me.id;
  record->text_2 = me.name;
  record->recipient_device_id = vimo::UUID();
  record->text_3 = recipient_text;
  record->text_1 = sender.name;
  record->flag_1 = false;
  record->number_1 = 1;
  try {
    // Only the last path component is offered: a folder "gift" holding files of 5 and 3 bytes
    // gives the one name "gift" and size 8.
    boost::filesystem::path path(files);
    record->files = {path.filename().string()};
    record->number_2 = static_cast<std::int64_t>(vimo::fs::total_size(path));
    record->status = server::status_created;
  } catch (const std::exception& e) {
    VIMO_WARNING("built-in files %s: %s", files, e.what());
    // The real name may already be in place when measuring the size throws, so name and size are
    // both replaced.
    record->files = {placeholder_name};
    record->number_2 = placeholder_size;
    record->status = server::status_failed;
  }
  VIMO_LOG(3, "built-in record %s", *record);
  return record;
}

BuiltinTransaction::BuiltinTransaction(TransactionHost& state, std::uint32_t id_,
                                       const server::User& sender, const std::string& files_,
                                       std::int64_t delay)
    : Transaction(state, id_, builtin_record(state, sender, files_), state.device_identity(), true,
                  false),
      peer_record(std::dynamic_pointer_cast<server::PeerTransaction>(record)) {
  transfer_machine = std::make_unique<machine::BuiltinReceiveMachine>(
      *this, id, record, files_, state.device_identity(), delay);
  VIMO_LOG(3, "%s: built-in transfer", *this);
}

BuiltinTransaction::~BuiltinTransaction() {
  VIMO_LOG(3, "%s: ends", *this);
  peer_record.reset();
}

void BuiltinTransaction::accept() {
  // The cast also gives null when there is no machine; the base class then decides what accepting
  // means.
  auto* builtin = dynamic_cast<machine::BuiltinReceiveMachine*>(transfer_machine.get());
  if (!builtin) {
    Transaction::accept();
    return;
  }
  VIMO_LOG(3, "%s: accepted", *this);
  builtin->accept(boost::none);
  builtin->on_presence(record->sender_id, true, record->sender_device_id, true);
  peer_available({}, {});
}

void BuiltinTransaction::list_files(std::vector<std::string>& names,
                                    std::vector<std::string>& paths) const {
  names.assign(peer_record->files.begin(), peer_record->files.end());
  auto* builtin = dynamic_cast<const machine::BuiltinReceiveMachine*>(transfer_machine.get());
  // Always one path, even for a folder; it is empty when the machine is of another kind.
  paths.assign(1, builtin ? builtin->files : std::string());
}

}  // namespace engine
