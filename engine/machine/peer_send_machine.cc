/*
 * Runs the sending end of a transfer between two devices as a state machine that creates the
 * transaction at the service, registers it, waits for the recipient and then serves the files over
 * a peer connection. A new send starts at the first state, while restored and resumed ones pick
 * their state from a snapshot or from the record's status. Statuses from the service arrive in
 * on_status(), which opens barriers, and the transitions wired in build() react to those barriers.
 * The states share one FileSource, made on first use and kept across connections, so a reconnect
 * continues with the same files, key and progress. build() has to run before a state is started,
 * because it creates the states.
 */
#include "engine/machine/peer_send_machine.hh"

#include <algorithm>

#include <boost/filesystem/operations.hpp>

#include "engine/error.hh"
#include "engine/machine/file_names.hh"
#include "engine/state.hh"
#include "engine/transaction.hh"
#include "net/peer_procedures.hh"
#include "net/procedure_table.hh"
#include "sched/counter.hh"
#include "sched/exceptions.hh"
#include "sched/net/errors.hh"
#include "sched/scheduler.hh"
#include "sched/scope.hh"
#include "sched/wait.hh"
#include "server/peer_transaction.hh"
#include "vimo/format.hh"
#include "vimo/log.hh"
#include "vimo/serialization/binary/holders.hh"

VIMO_LOG_COMPONENT("engine.transfer.PeerSendMachine");

namespace engine {
namespace transfer {

namespace bfs = boost::filesystem;

namespace {
// Kept in the transaction's own directory; file_source() opens it and on_end() removes its
// snapshot.
constexpr const char* source_file = "source.json";
// Takes the numeric status: 42 gives "the service reported the status 42, unknown to a sender".
constexpr const char* unknown_status = "the service reported the status %s, unknown to a sender";
// Used as the reason when the record says failed and this device has noted no reason of its own.
constexpr const char* failed_remotely = "failed elsewhere";
/// How often a waiting sender reads the service's record, should a pushed
/// change not reach it: the first pause, doubled up to the longest.
constexpr std::int64_t follow_first_us = 2'000'000;
// With both values the pauses run 2, 4, 8, 16, 32 and then 60 s, since doubling 32 to 64 passes
// the limit.
constexpr std::int64_t follow_longest_us = 60'000'000;

// Joins the call table and the peer procedures over one mux, so that make_procedures() can hand
// out a plain RpcBase and run_transfer() can cast it back.
struct Procedures : net::RpcBase, net::PeerProcedures {
  explicit Procedures(net::ChannelMux& mux) : RpcBase(mux), PeerProcedures(mux) {}
};

// A path ending in "." would otherwise be shown as ".": "/a/Trip/." steps up to "/a/Trip" and
// gives "Trip".
std::string last_component(const std::string& path) {
  bfs::path p(path);
  if (p.filename() == ".") p = p.parent_path();
  return p.filename().string();
}
}  // namespace

// Starts a new send. `recipient` is only logged here; create_transaction() reads the recipient
// from the peer record, which must hold it by then.
PeerSendMachine::PeerSendMachine(Transaction& transaction_, std::uint32_t id_,
                                 const std::string& recipient, const Files& files,
                                 const std::string& message, const Record& record_,
                                 const crypto::Identity&)
    : TransferMachine(transaction_, id_),
      PeerMachine(transaction_, id_),
      record(record_),
      peer_accepted("accepted"),
      recipient_rejected("refused"),
      upload_complete("refused"),
      paths_(files),
      message_(message) {
  origin = "peer-send new";
  // Comes before build() and run(), so an empty list starts nothing, and paths_.front() below can
  // rely on a first path.
  if (paths_.empty()) throw Error("nothing to send", -6);
  refuse_paths_not_text(paths_);
  VIMO_LOG(2, "%s to %s, %s paths", *this, recipient, files.size());
  build();
  auto& peer = peer_record();
  peer.files.clear();
  // The service and the interface show the names as text; the files
  // travel with their bytes.
  for (const auto& p : paths_) peer.files.push_back(display_name(last_component(p)));
  // The first path alone decides: a folder followed by a file gives true, the same two in the
  // other order give false.
  peer.flag_1 = bfs::is_directory(paths_.front());
  run(*create_state);
}

// Restores a transaction without its paths. With `local` it goes to the fail state; otherwise it
// follows a transaction in state_new, where the record's statuses move it on.
PeerSendMachine::PeerSendMachine(Transaction& transaction_, std::uint32_t id_,
                                 const Record& record_, const crypto::Identity&, bool local)
    : TransferMachine(transaction_, id_),
      PeerMachine(transaction_, id_),
      record(record_),
      peer_accepted(""),
      recipient_rejected(""),
      upload_complete("") {
  origin = local ? "peer-send restore local" : "peer-send restore";
  VIMO_LOG(2, "%s: %s", *this, origin);
  build();
  message_ = peer_record().text_4;
  // build() ties recipient_rejected to await_state, which a restored machine does not start in, so
  // state_new gets its own way to the end.
  on_open(*state_new, *state_end, recipient_rejected, false);
  if (local) {
    // Sent from here, without its files: a machine that cannot go on runs
    // straight to its end, so its state is final and its folder goes.
    if (transaction.reason.empty()) transaction.reason = "interrupted on this device";
    run(*state_fail);
  } else {
    run(*state_new);
  }
  // Applied after the start, so a status the record already holds takes effect without waiting for
  // a change.
  on_status(peer_record().status);
}

// Continues a send whose paths are known again. Unlike a new send it does not begin at
// create_state: resume_from_record() chooses where to go on.
PeerSendMachine::PeerSendMachine(Transaction& transaction_, std::uint32_t id_, const Files& files,
                                 const std::string& message, const Record& record_,
                                 const crypto::Identity&)
    : TransferMachine(transaction_, id_),
      PeerMachine(transaction_, id_),
      record(record_),
      peer_accepted("accepted"),
      recipient_rejected("refused"),
      upload_complete("refused"),
      paths_(files),
      message_(message) {
  origin = "peer-send resume";
  VIMO_LOG(2, "%s: resumed, %s paths", *this, files.size());
  build();
  auto& peer = peer_record();
  // Cleared first, or the names already in the record would be listed twice.
  peer.files.clear();
  // The service and the interface show the names as text; the files
  // travel with their bytes.
  for (const auto& p : paths_) peer.files.push_back(display_name(last_component(p)));
  resume_from_record();
}

// Called here rather than left to the base classes, because the state actions capture this object
// and use members that are gone once this destructor has finished.
PeerSendMachine::~PeerSendMachine() { stop(); }

// Creates the sender's own states and wires them. Create, register and await follow one another;
// await is left through barriers, since its action ends in follow_record(), which does not return.
void PeerSendMachine::build() {
  store_road_ = make_peer_store_road(client_state());
  create_state = &machine.state_make("create", [this] { create_transaction(); });
  initialize_state = &machine.state_make("register", [this] { initialize_transaction(); });
  await_state = &machine.state_make("await", [this] { await_recipient(); });
  machine.transition_add(*create_state, *initialize_state);
  add_standard_transitions(*create_state);
  add_standard_transitions(*initialize_state);
  add_standard_transitions(*await_state);
  machine.transition_add(*initialize_state, *await_state);
  on_open(*await_state, *state_finished, upload_complete, true);
  on_open(*await_state, *state_transfer, peer_accepted, true);
  on_open(*await_state, *state_end, recipient_rejected, true);
  on_open(*await_state, *state_pausing, transaction.yes_barrier, true);
  // Both ways back from a pause lead to await_state, not straight into the transfer.
  on_close(*state_resumable, *await_state, transaction.flag_barrier, true);
  on_close(*state_paused, *await_state, transaction.flag_barrier, false);
}

// Prefers the state saved by name and falls back to the record's status when the name is empty or
// matches none of the listed states.
void PeerSendMachine::resume_from_record() {
  const std::string name = load_snapshot();
  VIMO_LOG(2, "%s: resuming from \"%s\"", *this, name);
  for (sched::fsm::State* s :
       {state_cancel, create_state, initialize_state, state_end, state_fail, state_finished,
        state_rejected, state_transfer, await_state, state_new, state_pausing, state_paused})
    if (s->name == name) {
      run(*s);
      // The record may be newer than the snapshot: saved in await_state with the status accepted,
      // this opens peer_accepted, which leads on to the transfer.
      on_status(peer_record().status);
      return;
    }
  if (!name.empty()) VIMO_WARNING("%s: no state named \"%s\"", *this, name);
  const std::int32_t status = peer_record().status;
  switch (status) {
    case 0:
    case record_status::created:
    case record_status::stored:
      // Another device than the sender's merely follows the transaction. On the sending device an
      // empty server id means no creation was recorded, so it begins there; with an id it goes on
      // waiting.
      if (!is_this_device())
        run(*state_new);
      else
        run(transaction.server_id().empty() ? *create_state : *await_state);
      break;
    case record_status::accepted:
      if (is_this_device()) run(*state_transfer);
      break;
    case record_status::finished:
    case record_status::finished_stored:
      run(*state_finished);
      break;
    case record_status::rejected:
      recipient_rejected.open();
      break;
    case record_status::canceled:
      run(*state_cancel);
      break;
    case record_status::failed:
      run(*state_fail);
      break;
    default:
      VIMO_ERROR("%s: resumed with the status %s", *this, status);
      if (transaction.reason.empty())
        transaction.reason = vimo::format_string(unknown_status, status);
      run(*state_fail);
      break;
  }
  on_status(status);
}

// False also while the transaction has no record, so callers then treat this device as an
// onlooker.
bool PeerSendMachine::is_this_device() const {
  return transaction.record &&
         transaction.record->sender_device_id == client_state().current_device().id;
}

vimo::UUID PeerSendMachine::peer_device() const {
  return PeerMachine::peer_record().recipient_device_id;
}

std::string PeerSendMachine::peer_user_id() const {
  return PeerMachine::peer_record().recipient_id;
}

// May run again after a restart, so it must not create a second transaction at the service.
void PeerSendMachine::create_transaction() {
  VIMO_LOG(2, "%s: creating the transaction", *this);
  // A restart in this state finds the identifier of the first creation.
  if (!transaction.server_id().empty()) {
    VIMO_LOG(2, "%s: created already as %s", *this, transaction.server_id());
    return;
  }
  // Held until the identifier is stored: an event about this transaction
  // that arrives meanwhile waits, then finds it instead of adding a second.
  sched::Counter::Guard creating(client_state().pending_creations);
  auto& peer = peer_record();
  const std::vector<std::string> names(peer.files.begin(), peer.files.end());
  const std::string created = client_state().require_logged_in(true).create_peer_transaction(
      peer.recipient_id, names, static_cast<std::int64_t>(names.size()), message_);
  // Identifier and save both come before the return that releases `creating`, so a waiting event
  // finds them in place.
  set_transaction_id(created);
  transaction.save();
}

// Sends the service the sizes and the sending device, then takes over the identifiers from its
// answer.
void PeerSendMachine::initialize_transaction() {
  set_transaction_state(transaction_state::registering);
  auto& peer = peer_record();
  FileSource& files = file_source();
  const std::vector<std::string> names(peer.files.begin(), peer.files.end());
  // Counts the chosen paths, not the files inside them: one folder holding four files gives 1
  // here, while number_2 is the size of the whole file source.
  peer.number_1 = static_cast<std::int64_t>(names.size());
  peer.number_2 = static_cast<std::int64_t>(files.total_size());
  // A nil device id is passed as no device at all, leaving the offer unbound to a particular
  // device.
  boost::optional<vimo::UUID> device;
  if (!peer.recipient_device_id.is_nil()) device = peer.recipient_device_id;
  const server::PeerTransactionCreated answer =
      client_state().require_logged_in(true).save_peer_transaction(
          peer.recipient_id, names, peer.number_1, peer.number_2, peer.flag_1,
          client_state().current_device().id, message_, transaction_id(), device);
  client_state().store_user(answer.recipient, false, false);
  // The answer's id replaces whatever named the recipient before; on_presence() and the key lookup
  // compare or fetch by this value.
  peer.recipient_id = answer.recipient.id;
  set_transaction_id(answer.created_id);
  peer.status = static_cast<server::TransactionStatus>(record_status::created);
  transaction.save();
  VIMO_LOG(2, "%s: registered", *this);
}

// Makes the source on the first call and returns the same one until on_end() drops it.
FileSource& PeerSendMachine::file_source() {
  if (files_) return *files_;
  files_ = std::make_unique<FileSource>(client_state().user_identity().key_pair(),
                                        transaction.directory / source_file);
  // A source that already holds files from its snapshot must not get the paths added again.
  if (files_->file_count() == 0)
    for (const auto& p : paths_) files_->add_path(p);
  files_->save();
  return *files_;
}

// Tries the key already stored, then the one the connected peer proved it holds, then the one in
// the user record. Without a key it throws if `required`, else returns false.
bool PeerSendMachine::obtain_peer_key(bool required) {
  FileSource& files = file_source();
  if (files.has_peer_key()) return true;
  if (const crypto::PublicKey* key = connected_peer_key()) {
    files.set_peer_key(*key);
    return true;
  }
  // Without a connection the recipient's user record carries the key text.
  const server::User& user = client_state().find_or_fetch(peer_record().recipient_id, true);
  if (!user.text_2.empty()) {
    crypto::PublicKey key;
    vimo::serialization::from_armoured(user.text_2, key);
    files.set_peer_key(key);
    return true;
  }
  if (required) throw vimo::Error("the recipient's key is not known yet");
  return false;
}

// Keeps the waiting state alive and never returns: the thread leaves it by an exception such as
// Terminate.
[[noreturn]] void PeerSendMachine::follow_record() {
  for (std::int64_t pause_us = follow_first_us;;
       pause_us = std::min(2 * pause_us, follow_longest_us)) {
    // Sleeping first puts the reads at about 2, 6, 14, 30 and 62 s, plus the time the requests
    // take.
    sched::sleep(sched::Duration(pause_us));
    try {
      auto fresh = std::make_shared<server::PeerTransaction>(
          client_state().require_logged_in(true).fetch_peer_transaction(transaction_id()));
      // An unchanged status is dropped, so the transaction is not updated on each round.
      if (fresh->status != peer_record().status) {
        VIMO_LOG(2, "%s: the service's record has the status %s", *this, fresh->status);
        transaction.update(fresh);
      }
    } catch (const sched::Terminate&) {
      // Must get out of the loop; treated as a failed read, it would be logged and the thread
      // would go on.
      throw;
    } catch (const std::exception& e) {
      // A failed read changes nothing and is tried again after the next, longer pause.
      VIMO_LOG(3, "%s: the record was not read: %s", *this, e.what());
    }
  }
}

// Sets the state shown to the user, sends through the store if no device can be reached, then
// waits for a status change.
void PeerSendMachine::await_recipient() {
  VIMO_LOG(2, "%s: waiting for the recipient", *this);
  set_transaction_state(transaction_state::waiting);
  // Already stored, as after a restart, so the files are not sent to the store a second time.
  if (peer_record().status == record_status::stored) {
    set_transaction_state(transaction_state::stored);
  } else if (store_road_) {
    // The store road only when the recipient has no device to reach.
    const server::User& user = client_state().find_or_fetch(peer_record().recipient_id, true);
    bool device = false;
    // The current device does not count, which matters when sending to oneself: a list with just
    // this device takes the store road, one with a second device waits for it.
    for (const auto& d : user.device_ids)
      device = device || d != client_state().current_device().id;
    if (!device) {
      set_transaction_state(transaction_state::through_store);
      store_road_->send(*this);
      set_transaction_state(transaction_state::stored);
    }
  }
  follow_record();
}

void PeerSendMachine::transfer() {
  // Made before connecting, so the source exists when make_procedures() installs it.
  file_source();
  PeerMachine::transfer();
  // The recipient has everything: the service's record says when it noted
  // so, also when the channel does not.
  if (files_ && files_->finished_barrier.opened()) follow_record();
}

std::unique_ptr<net::RpcBase> PeerSendMachine::make_procedures(net::ChannelMux& mux) {
  auto procedures = std::make_unique<Procedures>(mux);
  limit_calls(procedures->table, true);
  // Each connection gets new procedures but the same source, so what was served before a cut still
  // counts.
  file_source().install(*procedures);
  return procedures;
}

// Serves one connection, with three ways out: a source file error finishes the transaction with
// its reason, a complete transfer returns, and anything less throws so that a new connection is
// made.
void PeerSendMachine::run_transfer(net::RpcBase& base) {
  auto& p = dynamic_cast<Procedures&>(base);
  obtain_peer_key(true);
  // Saved before serving, so a key just obtained is kept even if the process dies midway.
  files_->save();
  std::string stopped;
  // Rethrows the error to sort it by type. A source file error is copied into `stopped`, as the
  // exception is gone once run() returns; for other errors the handler returns without ending the
  // serving.
  p.table.run([&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const SourceFileError& e) {
      // The recipient is told the reason, and serving ends.
      stopped = e.what();
      throw net::FinalCallError(e.what());
    } catch (...) {
    }
  });
  files_->save();
  VIMO_LOG(2, "%s: serving ended at %s", *this, files_->progress());
  if (!stopped.empty()) {
    // Ends the transaction instead of throwing ConnectionClosed, because a new connection would
    // meet the same unreadable file.
    finish(stopped);
    return;
  }
  // The recipient left before it had everything: connected anew.
  if (!files_->finished_barrier.opened())
    throw net::ConnectionClosed("the recipient left before the end");
}

// Turns a record status into barriers, which move the machine. The displayed state is set directly
// only on devices other than the sender's; on the sending device the machine's own states take
// care of it.
void PeerSendMachine::on_status(std::int32_t status) {
  VIMO_LOG(2, "%s: record status %s", *this, status);
  VIMO_ASSERT(sched::current_scheduler());
  const bool sending = is_this_device();
  switch (status) {
    case 0:
    case record_status::created:
    case record_status::stored:
      if (!sending) set_transaction_state(transaction_state::fresh);
      return;
    case record_status::accepted:
      if (sending) peer_accepted.open();
      return;
    case 3:
      return;
    case record_status::finished:
    case record_status::finished_stored:
      done.open();
      if (!sending) set_transaction_state(transaction_state::finished);
      return;
    case record_status::rejected:
      recipient_rejected.open();
      if (!sending) set_transaction_state(transaction_state::rejected);
      return;
    case record_status::canceled:
      cancel.open();
      if (!sending) set_transaction_state(transaction_state::canceled);
      return;
    case record_status::failed:
      // A reason noted earlier on this device is more exact, so it is kept.
      if (transaction.reason.empty()) transaction.reason = failed_remotely;
      fail.open();
      if (!sending) set_transaction_state(transaction_state::failed);
      return;
  }
  if (status < 0) return;
  // A status no sender expects ends this transaction only, with a reason.
  VIMO_ERROR("%s: unexpected record status %s", *this, status);
  // After a cancel the transaction is already ending, and an odd status must not replace that
  // outcome.
  if (!cancel.opened()) finish(vimo::format_string(unknown_status, status));
}

// Only logs. With no target device the user's `online` counts; with one, events of other devices
// are skipped and `connected` counts.
void PeerSendMachine::on_presence(const std::string& user, bool online, const vimo::UUID& device,
                                  bool connected) {
  if (user != peer_record().recipient_id) return;
  const auto& target = peer_record().recipient_device_id;
  if (target.is_nil() || target == device)
    VIMO_LOG(2, "%s: the recipient is %s", *this,
             (target.is_nil() ? online : connected) ? "online" : "offline");
}

// Reads 0 before the source is made and again after on_end() has dropped it.
float PeerSendMachine::progress() const { return files_ ? files_->progress() : 0.0f; }

bool PeerSendMachine::peer_done() const { return files_ && files_->finished_barrier.opened(); }

void PeerSendMachine::on_end() {
  VIMO_LOG(2, "%s: ended", *this);
  // Removed before the reset, since the source itself has to delete its snapshot.
  if (files_) files_->remove_snapshot();
  files_.reset();
}

}  // namespace transfer
}  // namespace engine
