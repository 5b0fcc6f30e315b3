/*
 * Builds a transaction from a new send, a server record or a snapshot on disk, then keeps its
 * record, shown status, snapshot and machine in step. The constructors delegate to one private
 * constructor, fill in the members and set up the machine after that. Later server records come in
 * through update, which merges them into the held record and passes the raw server status to the
 * machine, while set_status changes the mapped status and tells the interface. Two statuses
 * therefore live side by side: is_final reads the record's server status, progress the mapped one.
 */
#include "engine/transactions/transaction.hh"

#include <sstream>

#include <boost/filesystem/operations.hpp>

#include "engine/config/configuration.hh"
#include "engine/config/private_files.hh"
#include "engine/error.hh"
#include "engine/reports/notification_queue.hh"
#include "engine/texts.hh"
#include "engine/transactions/machines.hh"
#include "engine/transactions/transaction_host.hh"
#include "server/client/client.hh"
#include "server/records/device.hh"
#include "server/records/link_transaction.hh"
#include "server/records/peer_transaction.hh"
#include "server/records/user.hh"
#include "vimo/core/backtrace.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/json/serializer_out.hh"

VIMO_LOG_COMPONENT("engine.Transaction");

namespace engine {

namespace bfs = boost::filesystem;

namespace {

// update stores this one when a record turns deleted and no reason is known yet; the other two are
// handed to the machine's finish.
constexpr const char* reason_deleted = "the server deleted the transfer";
constexpr const char* reason_canceled = "canceled on this device";
constexpr const char* reason_link_deleted = "the link was deleted";

}  // namespace

UnknownStatus::UnknownStatus(std::int32_t status)
    : vimo::Error(vimo::format_string("unknown transaction status %s", status)) {}

// Many server statuses share one result, so the mapping cannot be reversed: created and stored
// both give 1, finished and finished_stored both give 7. Code that must tell such pairs apart has
// to read record->status.
std::int32_t status_from_server(std::int32_t server_status) {
  switch (server_status) {
    case server::status_initial:
    case server::status_created:
    case server::status_accepted:
    case server::status_stored:
    case server::status_withdrawn:
    case server::status_expired:
      return 1;
    case server::status_finished:
    case server::status_finished_stored:
      return 7;
    case server::status_rejected:
      return 10;
    case server::status_canceled:
      return 9;
    case server::status_failed:
      return 8;
    case server::status_deleted:
      return 11;
  }
  // Reached only by a value without a case above. Callers rely on the throw to stop before an
  // unknown status is stored.
  throw UnknownStatus(server_status);
}

const TransactionFinalStatuses& transaction_final_statuses() {
  static const std::int32_t sender[] = {server::status_finished, server::status_rejected,
                                        server::status_canceled, server::status_failed,
                                        server::status_deleted,  server::status_finished_stored};
  // Finished from storage is not over for the recipient, who has yet to
  // fetch the files.
  static const std::int32_t recipient[] = {server::status_finished, server::status_rejected,
                                           server::status_canceled, server::status_failed,
                                           server::status_deleted};
  // Built once, on the first call, so the returned reference stays valid and callers need not copy
  // the sets.
  static const TransactionFinalStatuses sets{{std::begin(sender), std::end(sender)},
                                             {std::begin(recipient), std::end(recipient)}};
  return sets;
}

// Once this constructor returns, the object counts as constructed: if a delegating constructor
// throws afterwards, for example on an unknown status, ~Transaction still runs, with no machine
// and perhaps no record. state_file must stay declared before snapshot_saver_, which is
// initialised from it.
Transaction::Transaction(TransactionHost& state, std::uint32_t id_, const bfs::path& directory_,
                         const crypto::Identity& identity_, const char* label)
    : MachineTransaction(directory_, label),
      state_file(directory_ / texts::snapshot_file),
      owner(&state),
      id(id_),
      identity(identity_),
      snapshot_saver_(state_file) {}

namespace {

// Only picks a random name below the user's transactions directory; unique_path creates nothing on
// disk.
bfs::path new_directory(TransactionHost& state) {
  return bfs::path(state.configuration().transactions_directory(state.session_user().id)) /
         bfs::unique_path(texts::transaction_folder_model);
}

}  // namespace

Transaction::Transaction(TransactionHost& state, std::uint32_t id_, const std::string& recipient,
                         const vimo::UUID& recipient_device, Files files_,
                         const std::string& message_, const crypto::Identity& identity_)
    : Transaction(state, id_, new_directory(state), identity_, "transfer") {
  sent_here = 1;
  files = std::move(files_);
  message = message_;
  const server::Self& me = state.session_user();
  auto peer = std::make_shared<server::PeerTransaction>(me.id, me.name, state.current_device().id,
                                                        recipient);
  peer->recipient_device_id = recipient_device;
  // The message as the service will hold it: the first record shows it.
  peer->text_4 = message_;
  // record and peer are the same object, not copies. It is set, like files and message, before the
  // machine is made, because the machine's constructor takes all three.
  record = peer;
  transfer_machine = std::make_unique<machine::PeerSendMachine>(*this, id, recipient, *files,
                                                                *message, record, identity);
  VIMO_LOG(2, "%s: new transfer to %s (device %s), %s files", *this, recipient,
           device_text(recipient_device), files->size());
  // The interface shows it now, waiting for the service, and not only once
  // the service registered it: a slow service must not hide a send (nor
  // hold the send's call: the people in it are the ones known already).
  state.deliver(state.known_peer_transaction_record(id, *peer, status));
  // Posted rather than saved, so that constructing a transfer never suspends. It comes last
  // because the snapshot's text is taken from the members at this moment.
  post_save();
}

Transaction::Transaction(TransactionHost& state, std::uint32_t id_, const std::string& recipient,
                         Files files_, const std::string& message_,
                         const crypto::Identity& identity_)
    : Transaction(state, id_, recipient, vimo::UUID(), std::move(files_), message_, identity_) {}

Transaction::Transaction(TransactionHost& state, std::uint32_t id_, Files files_,
                         const std::string& message_, bool link_flag,
                         const crypto::Identity& identity_)
    : Transaction(state, id_, new_directory(state), identity_, "link") {
  sent_here = 1;
  files = std::move(files_);
  message = message_;
  VIMO_LOG(2, "%s: new link, %s files", *this, files->size());
  auto link = std::make_shared<server::LinkTransaction>();
  link->sender_id = state.session_user().id;
  link->sender_device_id = state.current_device().id;
  link->option_flag = link_flag;
  record = link;
  transfer_machine =
      std::make_unique<machine::LinkSendMachine>(*this, id, *files, *message, record);
  // Works only once record is set, since the record's dynamic type decides which interface record
  // is delivered.
  deliver_record();
  post_save();
}

Transaction::Transaction(TransactionHost& state, std::uint32_t id_, const Record& record_,
                         const crypto::Identity& identity_, bool detached_, bool quiet)
    : Transaction(state, id_, new_directory(state), identity_, "restored") {
  record = record_;
  // Throws for an unknown status before any machine exists, so no work starts for such a record.
  status = status_from_server(record->status);
  const server::Self& me = state.session_user();
  // Both the user and the device must match. A transfer this user sent from another device gives
  // false here, and is_final then judges it by the recipient's set.
  sent_here = me.id == record->sender_id && state.current_device().id == record->sender_device_id;
  detached = detached_;
  VIMO_LOG(2, "%s: from the server's record", *this);
  // Paused on the service (by either side): the machine starts paused, so
  // that resuming here is what ends the pause.
  if (auto peer = std::dynamic_pointer_cast<server::PeerTransaction>(record); peer && peer->flag_3)
    flag_barrier.open();
  // Comes after the record, status, sent_here, detached and the barrier are set, so that the
  // choice and the machine start from the complete state.
  choose_restored_machine(quiet);
}

// Reuses the snapshot's own directory instead of drawing a new name, so later saves replace the
// same state file.
Transaction::Transaction(TransactionHost& state, std::uint32_t id_,
                         const TransactionSnapshot& snapshot, const bfs::path& directory_,
                         const crypto::Identity& identity_)
    : Transaction(state, id_, directory_, identity_, nullptr) {
  files = snapshot.files;
  message = snapshot.message;
  upload_session = snapshot.upload_session;
  prepared = snapshot.prepared;
  record = snapshot.record;
  // The mapped status is not taken from the snapshot but worked out again from the saved record: a
  // record saved as rejected comes back as 10.
  status = status_from_server(record->status);
  sent_here = snapshot.sent_here ? 1 : 0;
  // An empty string stands for no reason in memory, and snapshot_text leaves an empty one out, so
  // the absence survives a save and reload.
  reason = snapshot.reason.value_or("");
  VIMO_LOG(2, "%s: reloaded from %s", *this, directory.string());
  choose_reloaded_machine();
}

TransactionHost::~TransactionHost() = default;

Transaction::~Transaction() {
  // Members are destroyed in reverse order of declaration, which would end snapshot_saver_ before
  // the machine. Resetting the machine first lets its destructor still use this transaction,
  // including its saves.
  transfer_machine.reset();
  // A snapshot handed over and not written yet is not lost with it.
  snapshot_saver_.finish();
}

machine::MachineHost& Transaction::host() const { return *owner; }

std::string Transaction::server_id() const { return record ? record->id : std::string(); }

// Must cope with a null record, as log lines may print a transaction at any stage; with id 5 and
// no record it prints (no record)[5].
void Transaction::print(std::ostream& out) const {
  if (record)
    out << *record;
  else
    out << "(no record)";
  out << "[" << id << "]";
}

// Reads the record's server status, so set_status alone never makes a transaction final. With
// finished_stored the sender's side is over while the recipient's is not, although both map to 7.
bool Transaction::is_final() const {
  VIMO_ASSERT(record);
  const auto& sets = transaction_final_statuses();
  const auto& set = sent_here ? sets.sender : sets.recipient;
  return set.count(record->status) != 0;
}

// Delivers nothing when record is null or of neither kind, since both casts then give null.
void Transaction::deliver_record() {
  if (auto peer = std::dynamic_pointer_cast<server::PeerTransaction>(record))
    owner->deliver(owner->peer_transaction_record(id, *peer, status));
  else if (auto link = std::dynamic_pointer_cast<server::LinkTransaction>(record))
    owner->deliver(owner->link_transaction_record(id, *link, status));
}

void Transaction::set_status(std::int32_t s) {
  // An unchanged status delivers nothing and emits nothing, so repeated calls are harmless;
  // callers that changed other record fields must deliver the record themselves.
  if (s == status) return;
  VIMO_LOG(2, "%s: status %s", *this, s);
  // Stored before the delivery and the signal, so that both the interface record and the connected
  // handlers see the new value.
  status = s;
  deliver_record();
  status_changed(s);
}

// Runs in a fixed order: check the kind, note a deletion, map the status, merge the fields, then
// inform the machine or set the status. The new values are written into the existing record
// object, so whoever shares the pointer sees them.
void Transaction::update(const Record& fresh) {
  VIMO_LOG(2, "%s: update %s", *this, *fresh);
  // A record of the other kind is the server's fault, not ours: refused.
  if (typeid(*record) != typeid(*fresh))
    throw vimo::Error(vimo::format_string("update of a %s with a %s",
                                          vimo::demangle(typeid(*record).name()),
                                          vimo::demangle(typeid(*fresh).name())));
  // Compares the old status with the new one, so it has to run before the merge overwrites the
  // old. A reason already known is kept.
  if (record->status != server::status_deleted && fresh->status == server::status_deleted &&
      reason.empty())
    reason = reason_deleted;
  // The status is checked before anything changes: an unknown one drops
  // the whole update.
  std::int32_t mapped = status_from_server(fresh->status);
  if (auto link = std::dynamic_pointer_cast<server::LinkTransaction>(fresh)) {
    *std::static_pointer_cast<server::LinkTransaction>(record) = *link;
  } else if (auto peer = std::dynamic_pointer_cast<server::PeerTransaction>(fresh)) {
    // The static cast relies on the typeid comparison above, which proved both records to be of
    // the same type.
    auto current = std::static_pointer_cast<server::PeerTransaction>(record);
    // Keeps a late created record from undoing stored. Both map to 1, so the shown status is the
    // same either way; what differs is the status the machine is told below, which stays stored.
    bool keep = current->status == server::status_stored && peer->status == server::status_created;
    std::string recipient = current->recipient_id;
    // This, the recipient and keep are read before the copy, which overwrites the fields they come
    // from.
    const vimo::UUID chosen = current->recipient_device_id;
    *current = *peer;
    // The device the sender chose is known only here until the offer is
    // saved on the service: a record that names no device yet (the answer
    // to the first creation) does not erase it.
    if (sent_here && current->recipient_device_id.is_nil() && !chosen.is_nil())
      current->recipient_device_id = chosen;
    if (keep) {
      current->status = server::status_stored;
      mapped = status_from_server(current->status);
    }
    // The recipient's identifier can change under a running transfer. The interface hears of it
    // here because set_status would stay silent if the status did not change; the status sent is
    // still the old one.
    if (recipient != current->recipient_id) {
      VIMO_LOG(2, "%s: recipient now %s", *this, current->recipient_id);
      owner->deliver(owner->peer_transaction_record(id, *current, status));
    }
    // `flag_3` is the transaction's pause flag (`flag_1` says whether it
    // sends a folder). A clear flag leaves the barrier alone: the service's
    // flag event closes it.
    if (peer->flag_3) flag_barrier.open();
  } else {
    VIMO_ERROR("%s: unknown record kind %s", *this, vimo::demangle(typeid(*fresh).name()));
  }
  if (transfer_machine && !detached) {
    VIMO_LOG(3, "%s: telling the machine", *this);
    // The machine gets the unmapped server status and decides itself what to show, so mapped is
    // not used on this path.
    transfer_machine->record_changed(record->status);
    post_save();
  } else {
    // With no machine at work, the server's status is shown directly.
    set_status(mapped);
  }
  // Links are delivered on every update, even with the same status, as other fields of the record
  // may have changed.
  if (auto link = std::dynamic_pointer_cast<server::LinkTransaction>(record)) {
    // A deleted link shows 11 whatever status its machine has left.
    if (transfer_machine && record->status == server::status_deleted) set_status(11);
    owner->deliver(owner->link_transaction_record(id, *link, status));
  }
}

// Captures the members at the time of the call, so a change made afterwards needs another save.
// The mapped status is not passed on, since a reload derives it from the record.
std::string Transaction::snapshot_text() const {
  TransactionSnapshot snapshot(sent_here != 0, record, prepared, files, message, upload_session);
  if (!reason.empty()) snapshot.reason = reason;
  VIMO_LOG(4, "%s: %s", *this, snapshot);
  std::ostringstream out;
  vimo::serialization::json::SerializerOut serializer(out, false);
  snapshot.serialize(serializer);
  serializer.finish();
  return out.str();
}

void Transaction::save() {
  VIMO_LOG(2, "%s: saving to %s", *this, state_file.string());
  snapshot_saver_.save(snapshot_text());
}

void Transaction::post_save() {
  VIMO_LOG(2, "%s: saving to %s shortly", *this, state_file.string());
  snapshot_saver_.post(snapshot_text());
}

void Transaction::wait_saved() { snapshot_saver_.flush(); }

void Transaction::remove_snapshot() { snapshot_saver_.remove(); }

void Transaction::set_prepared(bool value) {
  // Set before save, because the snapshot's text is read from the member.
  prepared = value;
  save();
}

void Transaction::accept() {
  VIMO_LOG(2, "%s: accept", *this);
  if (!transfer_machine) {
    VIMO_WARNING("%s: accept without a machine", *this);
    throw TransactionError(TransactionError::Operation::accept);
  }
  // Only a receiving machine can accept, so a sender's transaction ends in the error below.
  auto* receiving = dynamic_cast<machine::ReceivingMachine*>(transfer_machine.get());
  if (!receiving) {
    VIMO_ERROR("%s: the machine does not receive", *this);
    throw TransactionError(TransactionError::Operation::accept);
  }
  receiving->accept(boost::none);
}

void Transaction::reject() {
  VIMO_LOG(2, "%s: reject", *this);
  // The cast of a null machine gives null too, so one check covers both a missing machine and one
  // that does not receive.
  auto* receiving = dynamic_cast<machine::ReceivingMachine*>(transfer_machine.get());
  if (!receiving) {
    VIMO_ERROR("%s: no receiving machine", *this);
    throw TransactionError(TransactionError::Operation::reject);
  }
  receiving->reject();
}

void Transaction::machine_action() {
  VIMO_LOG(2, "%s: machine action", *this);
  if (!transfer_machine) {
    VIMO_WARNING("%s: no machine", *this);
    throw TransactionError(TransactionError::Operation::machine_action);
  }
  transfer_machine->action();
}

void Transaction::cancel(bool by_user) {
  VIMO_LOG(2, "%s: cancel (by user: %s)", *this, by_user);
  if (!transfer_machine) {
    VIMO_WARNING("%s: cancel without a machine", *this);
    throw TransactionError(TransactionError::Operation::cancel);
  }
  // Marked before finish, so that anything finish sets off already sees it; announce_reason passes
  // the mark on to the interface.
  canceled = true;
  transfer_machine->finish(reason_canceled);
}

void Transaction::delete_link() {
  VIMO_LOG(2, "%s: delete link", *this);
  auto link = std::dynamic_pointer_cast<server::LinkTransaction>(record);
  if (!link) {
    VIMO_WARNING("%s: not a link", *this);
    throw TransactionError(TransactionError::Operation::delete_link);
  }
  // A link still uploading has its machine ended first. One whose upload is over skips this, and
  // goes for example from 7 to 11 further down.
  if (transfer_machine && !is_final()) {
    canceled = true;
    transfer_machine->finish(reason_link_deleted);
    set_status(11);
  }
  // Marked before the server call, which can suspend: whoever looks at the transaction meanwhile
  // already finds it final.
  record->status = server::status_deleted;
  owner->require_logged_in(true).update_transaction_progress(
      record->id, 0.0, std::int32_t(server::status_deleted), boost::none);
  // Deleted also when its upload had ended: the interface shows it gone.
  set_status(11);
  // Delivered even if the status was 11 already, in which case set_status stayed silent. link is
  // still the current record, as update writes into that object and does not replace it.
  owner->deliver(owner->link_transaction_record(id, *link, status));
  owner->event_queue()->post_transaction_record(record->id);
}

float Transaction::progress() {
  VIMO_LOG(4, "%s: progress", *this);
  // Finished is whole, also once the machine let its files go.
  if (status == machine::transaction_state::finished) return 1.0f;
  // A transfer whose work is not done on this device has no progress here;
  // the interface asks at every poll, so this is not worth a log line.
  if (!transfer_machine) return 0.0f;
  return transfer_machine->progress();
}

// Chooses by the server status, so a reason stored for a deleted transfer posts nothing, while
// failed, canceled and rejected post theirs.
void Transaction::announce_reason() {
  if (reason.empty() || !record || !owner->event_queue()) return;
  switch (record->status) {
    case server::status_failed:
    case server::status_canceled:
    case server::status_rejected:
      owner->event_queue()->post_transfer_server_result(record->id, record->status, reason, false,
                                                        canceled);
      return;
    default:
      return;
  }
}

void Transaction::kick() {
  VIMO_LOG(2, "%s: kick", *this);
  // Checked before the machine, because a transaction that is over may still own one, which must
  // not be woken.
  if (is_final()) {
    VIMO_LOG(3, "%s: over, nothing to wake", *this);
    return;
  }
  if (transfer_machine) transfer_machine->wake();
}

// Endpoints that arrive while there is no machine are dropped, not kept for one created later.
void Transaction::peer_available(const machine::Endpoints& local,
                                 const machine::Endpoints& external) {
  if (transfer_machine)
    transfer_machine->peer_available(local, external);
  else
    VIMO_LOG(3, "%s: no machine for the peer's endpoints", *this);
}

void Transaction::peer_unavailable() {
  if (transfer_machine)
    transfer_machine->peer_unavailable();
  else
    VIMO_LOG(3, "%s: no machine to tell", *this);
}

// Passes on the presence of any user without filtering, so it is up to the machine to pick out the
// user and device it cares about.
void Transaction::on_user_presence(const std::string& user, bool online, const vimo::UUID& device,
                                   bool connected) {
  if (transfer_machine) transfer_machine->on_presence(user, online, device, connected);
}

}  // namespace engine
