#include "engine/machine/peer/peer_receive_machine.hh"

#include <algorithm>

#include <boost/filesystem/path.hpp>

#include "crypto/identity/user_keys.hh"
#include "engine/config/configuration.hh"
#include "engine/error.hh"
#include "engine/machine/blocks/peer_limits.hh"
#include "engine/machine/machine_host.hh"
#include "engine/machine/machine_transaction.hh"
#include "engine/machine/reception/peer_block_source.hh"
#include "engine/machine/transfer_reports.hh"
#include "engine/reports/notification_queue.hh"
#include "engine/transfer/transfer_buffer.hh"
#include "net/peer/peer_connection.hh"
#include "net/procedures/peer_procedures.hh"
#include "net/procedures/procedure_table.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/sync/scope.hh"
#include "server/client/client.hh"
#include "server/records/answers.hh"
#include "server/records/device.hh"
#include "server/records/peer_transaction.hh"
#include "server/records/user.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"
#include "vimo/serialization/binary/streams/holders.hh"

VIMO_LOG_COMPONENT("engine.transfer.PeerReceiveMachine");

namespace engine {
namespace machine {

namespace {
constexpr const char* reception_file = "reception.json";
constexpr const char* unknown_status = "the service reported the status %s, unknown to a recipient";
constexpr const char* failed_remotely = "failed elsewhere";
struct Procedures : net::RpcBase, net::PeerProcedures {
  explicit Procedures(net::ChannelMux& mux) : RpcBase(mux), PeerProcedures(mux) {}
};
}  // namespace

PeerReceiveMachine::PeerReceiveMachine(MachineTransaction& transaction_, std::uint32_t id_,
                                       const Record& record_)
    : TransferMachine(transaction_, id_),
      PeerMachine(transaction_, id_),
      record(record_),
      accepted("accepted"),
      accepted_elsewhere("accepted elsewhere"),
      described("described") {
  origin = "peer-receive";
  store_road_ = make_peer_store_road(host());
  reception_ = std::make_unique<Reception>(transaction.directory / reception_file,
                                           Reception::settings_from_environment(),
                                           host().configuration().set_aside.get());
  waiting_state = make_state(PeerReceiveState::waiting, [this] { await_acceptance(); });
  accepting_state = make_state(PeerReceiveState::accept, [this] { look_up_stored_copy(); });
  // Without its record a restart waits for the person again all the same;
  // the offer is shown without waiting for the disk.
  resume_without_waiting(*waiting_state);
  auto& m = machine;
  // The waiting action returns once the offer is shown; a decision takes
  // the machine on. A failure the service reports while the user decides
  // fails the machine.
  add_transitions({
      {state_transfer, state_finished, Trigger::ends},
      {waiting_state, accepting_state, Trigger::opens, &accepted, true},
      {accepting_state, state_transfer, Trigger::ends},
      {waiting_state, state_new, Trigger::opens, &accepted_elsewhere, true},
      {waiting_state, state_rejected, Trigger::opens, &rejected, true},
      {waiting_state, state_cancel, Trigger::opens, &cancel, true},
      {waiting_state, state_finished, Trigger::opens, &done, true},
      {waiting_state, state_fail, Trigger::opens, &fail, true},
      {accepting_state, state_cancel, Trigger::opens, &cancel, true},
      {state_rejected, state_cancel, Trigger::opens, &cancel, true},
      {state_resumable, waiting_state, Trigger::closes, &transaction.flag_barrier},
      {state_paused, waiting_state, Trigger::closes, &transaction.flag_barrier, true},
  });
  for (sched::fsm::State* s : {waiting_state, accepting_state, state_rejected})
    m.transition_add_catch(*s, *state_fail).action_exception = [this](std::exception_ptr e) {
      VIMO_ERROR("%s: %s", *this, vimo::exception_string(e));
      record_failure(e);
    };
  resume_from_record();
}

PeerReceiveMachine::~PeerReceiveMachine() {
  if (stall_watch_ && !stall_watch_->done())
    sched::end_uninterrupted([this] { stall_watch_->terminate_now(); });
  stall_watch_.reset();
  stop();
}

void PeerReceiveMachine::resume_from_record() {
  const std::string name = load_snapshot();
  if (!name.empty()) {
    VIMO_LOG(2, "%s: resuming from \"%s\"", *this, name);
    for (sched::fsm::State* s :
         {accepting_state, state_cancel, state_end, state_fail, state_finished, state_rejected,
          state_transfer, waiting_state, state_new})
      if (s->name == name) {
        if (s == state_transfer || s == accepting_state) accepted.open();
        run(*s);
        return;
      }
    if (name == state_paused->name) {
      accepted.open();
      set_transaction_state(transaction_state::paused);
      run(*state_pausing);
      return;
    }
    VIMO_WARNING("%s: no state named \"%s\"", *this, name);
  }
  const std::int32_t status = peer_record().status;
  VIMO_LOG(2, "%s: starting by the record status %s", *this, status);
  switch (status) {
    case record_status::accepted:
      if (is_this_device()) {
        accepted.open();
        run(*state_transfer);
      } else {
        run(*state_new);
      }
      return;
    case record_status::finished:
      run(*state_finished);
      return;
    case record_status::rejected:
      return;
    case record_status::canceled:
      run(*state_cancel);
      return;
    case record_status::failed:
      run(*state_fail);
      return;
    case 8:
    case record_status::finished_stored:
    case 998:
    case 999:
      // A status no recipient expects ends this transaction only.
      VIMO_ERROR("%s: restored with the status %s", *this, status);
      if (transaction.reason.empty())
        transaction.reason = vimo::format_string(unknown_status, status);
      run(*state_fail);
      return;
  }
  run(*waiting_state);
}

bool PeerReceiveMachine::is_this_device() const {
  auto* peer = dynamic_cast<const server::PeerTransaction*>(transaction.record.get());
  return peer && peer->recipient_device_id == host().current_device().id;
}

vimo::UUID PeerReceiveMachine::peer_device() const {
  return PeerMachine::peer_record().sender_device_id;
}

std::string PeerReceiveMachine::peer_user_id() const {
  return PeerMachine::peer_record().sender_id;
}

void PeerReceiveMachine::accept(const boost::optional<std::string>& destination) {
  subfolder.clear();
  if (destination && !destination->empty()) {
    checked_components(*destination);
    subfolder = *destination;
  }
  VIMO_LOG(2, "%s: accepted%s%s", *this, subfolder.empty() ? "" : " into ", subfolder);
  if (NotificationQueue* q = queue(); q && !accepted.opened())
    q->post_transfer_mark(event_id(), false);
  accepted.open();
}

void PeerReceiveMachine::reject() {
  VIMO_LOG(2, "%s: rejected", *this);
  if (NotificationQueue* q = queue(); q && !rejected.opened())
    q->post_transfer_server_result(event_id(), record_status::rejected, std::string(), false,
                                   false);
  rejected.open();
}

void PeerReceiveMachine::await_description() {
  // The service may tell of a transaction before its sender described the
  // files; the offer is shown once their names and size are known. The
  // service pushes the described record (a reconnection reads it anew).
  if (peer_record().status != 0 || described.opened()) return;
  VIMO_LOG(2, "%s: waiting for the sender to describe the files", *this);
  sched::wait(described);
}

void PeerReceiveMachine::await_acceptance() {
  await_description();
  VIMO_LOG(2, "%s: waiting for the user", *this);
  set_transaction_state(transaction_state::waiting);
  const auto& peer = peer_record();
  if (peer.sender_id == host().session_user().id && !peer.recipient_device_id.is_nil()) {
    if (peer.recipient_device_id == host().current_device().id) {
      transaction.accept();
    } else {
      accepted_elsewhere.open();
    }
    return;
  }
  // The decision comes as a barrier: the person's, or the service's record
  // as it is pushed or read again at a reconnection. Nothing to poll.
}

void PeerReceiveMachine::look_up_stored_copy() {
  VIMO_LOG(2, "%s: telling the service", *this);
  const server::Device& device = host().current_device();
  // The files wait in the stored copy (the sender could not reach this
  // device): they are read from there, whatever the record says next.
  const bool stored = peer_record().status == record_status::stored;
  // One answer that cannot be read, one that says nothing of it, or a
  // service that is down for a while decides nothing: told again until the
  // service's record names this device as the one that accepted.
  server::TransferUpdate answer;
  std::unique_ptr<server::Transaction> fresh = tell_until_held(
      "the acceptance",
      [&] {
        answer = host().require_logged_in(true).update_transaction(
            transaction_id(), static_cast<server::TransactionStatus>(record_status::accepted),
            device.id, device.name.get(), boost::none);
      },
      [&device](const server::Transaction& record) {
        if (final_state(record.status)) return Told::ended;
        const auto* peer = dynamic_cast<const server::PeerTransaction*>(&record);
        const bool waits = record.status == 0 || record.status == record_status::created ||
                           record.status == record_status::stored;
        return peer && !waits && peer->recipient_device_id == device.id ? Told::held
                                                                        : Told::not_held;
      });
  if (final_state(fresh->status)) {
    // Ended there first (the sender canceled meanwhile): its record ends
    // the machine as a pushed one would.
    VIMO_LOG(2, "%s: the service's record ended it with the status %s", *this, fresh->status);
    transaction.update(std::shared_ptr<server::Transaction>(std::move(fresh)));
    return;
  }
  stored_copy_ = answer.location != nullptr || stored;
  peer_record().recipient_device_id = device.id;
  peer_record().status = static_cast<server::TransactionStatus>(record_status::accepted);
  transaction.save();
}

std::string PeerReceiveMachine::destination_root() const {
  std::string root = host().download_folder();
  if (root.empty()) root = host().configuration().download_directory;
  if (!subfolder.empty()) root = (boost::filesystem::path(root) / subfolder).string();
  return root;
}

boost::optional<Offer> PeerReceiveMachine::accepted_offer() const {
  const server::PeerTransaction& peer = PeerMachine::peer_record();
  // A record that names nothing (one the sender never described) is no
  // offer to hold the files to.
  if (peer.files.empty()) return boost::none;
  Offer offer;
  offer.names.assign(peer.files.begin(), peer.files.end());
  offer.total_size = static_cast<std::uint64_t>(std::max<std::int64_t>(peer.number_2, 0));
  return offer;
}

void PeerReceiveMachine::receive_from(BlockSource& source, AttemptReport& report) {
  const crypto::KeyPair& keys = host().user_identity().key_pair();
  const std::uint64_t before = reception_->received();
  const auto moved = [&] {
    const std::uint64_t now = reception_->received();
    return now > before ? now - before : 0;
  };
  Reception::Keys opening;
  opening.open = [&keys](const crypto::Bytes& sealed) {
    return keys.private_key().decrypt_object<crypto::SecretKey>(sealed);
  };
  // The key the sending device proved it holds when it connected, or,
  // through the stored copy, the one the service gives for its user.
  opening.sender = [this]() -> crypto::PublicKey {
    if (const crypto::PublicKey* key = connected_peer_key()) return *key;
    const server::User& user = host().find_or_fetch(peer_record().sender_id, true);
    if (user.text_2.empty()) throw vimo::Error("the sender's public key is not known");
    crypto::PublicKey key;
    vimo::serialization::from_armoured(user.text_2, key);
    return key;
  };
  opening.transaction = transaction_id();
  try {
    reception_->receive(source, destination_root(), opening, accepted_offer());
    report.result = report_result::success;
  } catch (const ReceiveFileError& e) {
    // This device's own file system: the files are refused (the transfer
    // is canceled, not failed), and both people are told why.
    report.bytes = moved();
    report.failed(std::current_exception());
    VIMO_WARNING("%s: %s", *this, e.what());
    const ReceptionRefusal refused = reception_->refusal(e);
    refuse(refused.refusal, refused.reason);
    return;
  } catch (...) {
    report.bytes = moved();
    report.failed(std::current_exception());
    throw;
  }
  report.bytes = moved();
}

void PeerReceiveMachine::on_presence(const std::string& user, bool, const vimo::UUID& device,
                                     bool connected) {
  const server::PeerTransaction& peer = PeerMachine::peer_record();
  if (user == peer.sender_id && device == peer.sender_device_id) peer_online(connected);
}

void PeerReceiveMachine::wake() {
  if (downloading_stored_) {
    VIMO_LOG(2, "%s: woken while downloading the stored copy: the download goes on", *this);
    return;
  }
  PeerMachine::wake();
}

void PeerReceiveMachine::watch_for_stall(sched::Duration pause) {
  if (stall_watch_ && !stall_watch_->done()) return;
  stall_watch_ =
      std::make_unique<sched::Thread>(vimo::format_string("stall watch %s", id), [this, pause] {
        for (std::uint64_t before = reception_->received();; before = reception_->received()) {
          sched::sleep(pause);
          if (machine.current() != state_transfer || downloading_stored_) return;
          if (reception_->received() == before) break;
          VIMO_LOG(3, "%s: the files come from the sending device: the stored copy waits", *this);
        }
        VIMO_LOG(2, "%s: nothing came for %s: reading the stored copy", *this,
                 sched::duration_string(pause));
        stored_copy_ = true;
        // Whatever this side believes of its connection.
        TransferMachine::wake();
      });
}

void PeerReceiveMachine::transfer() {
  if (peer_record().status == record_status::stored) stored_copy_ = true;
  for (;;) {
    if (store_road_ && stored_copy_) {
      AttemptReport report(*this, report_path::stored_copy);
      std::unique_ptr<BlockSource> source;
      try {
        source = store_road_->open(*this);
        if (source) {
          set_transaction_state(transaction_state::through_store);
          vimo::SafeFinally stop_source([&] { source->stop(); });
          downloading_stored_ = true;
          vimo::SafeFinally downloaded([this] { downloading_stored_ = false; });
          receive_from(*source, report);
          stored_missing_since_.reset();
          return;
        }
      } catch (const transfer::DataUnavailable& e) {
        // The sender is still storing it, or the stored copy went: what came
        // stays, and the sending device is tried meanwhile.
        VIMO_LOG(2, "%s: the stored copy is not complete: %s", *this, e.what());
      }
      // Not there (yet, or any more): from the sending device, and the
      // stored copy asked again for a while.
      report.result = report_result::unavailable;
      stored_copy_ = false;
      const auto now = std::chrono::steady_clock::now();
      if (!stored_missing_since_) stored_missing_since_ = now;
      if (now - *stored_missing_since_ < limits::stored_copy_wait)
        watch_for_stall(limits::stored_copy_ask_again);
      else
        VIMO_LOG(2, "%s: the stored copy stayed incomplete for %s: waiting for the service's news",
                 *this, sched::duration_string(limits::stored_copy_wait));
    }
    PeerMachine::transfer();
    // The files went into the stored copy while the connection was down.
    if (!leaves_peer_road() || peer_done()) return;
  }
}

std::unique_ptr<net::RpcBase> PeerReceiveMachine::make_procedures(net::ChannelMux& mux) {
  auto procedures = std::make_unique<Procedures>(mux);
  limit_calls(procedures->table, false);
  procedures->version.set_handler([] { return net::PeerProcedures::own_version(); });
  return procedures;
}

void PeerReceiveMachine::run_transfer(net::RpcBase& base, const net::PeerConnection& connection) {
  auto& p = dynamic_cast<Procedures&>(base);
  // A scope, not a bare coroutine with a guard: when this coroutine is itself
  // terminated (a cancel from a full disk), the scope still ends the serving
  // coroutine before it goes, where the guard's wait would throw and leave it.
  sched::Scope serving;
  serving.run_background(vimo::format_string("serving %s", id), [&] {
    try {
      p.table.run();
    } catch (const sched::Terminate&) {
      throw;
    } catch (const std::exception& e) {
      VIMO_LOG(2, "%s: serving ended: %s", *this, e.what());
    }
  });
  RemoteBlockSource remote(p, connection.peer_seals_blocks());
  AttemptReport report(*this, report_path::direct, attempts());
  receive_from(remote, report);
}

void PeerReceiveMachine::finished() {
  VIMO_LOG(2, "%s: finished", *this);
  // Told until the service confirms, offline too; a refusal ends the
  // transaction as the service's record has it.
  set_status(record_status::finished);
}

void PeerReceiveMachine::on_end() {
  if (!reception_) return;
  // A reception that did not finish leaves no partial file behind.
  if (transaction.status != transaction_state::finished) reception_->discard();
  reception_->remove_record();
}

void PeerReceiveMachine::on_status(std::int32_t status) {
  VIMO_LOG(2, "%s: record status %s", *this, status);
  VIMO_ASSERT(sched::current_scheduler());
  const bool here = is_this_device();
  if (status != 0) described.open();
  if (end_by_status(status, here, {&rejected, false, failed_remotely})) return;
  switch (status) {
    case record_status::stored:
      // Accepted here, and the sender stored the files since, for want of
      // this device: they are read from there. A live connection goes on
      // (it ends by itself); a transfer still connecting starts anew, once
      // (the same news comes again with every change of the record).
      if (here && accepted.opened() && !downloading_stored_) {
        stored_missing_since_.reset();
        if (stored_copy_ || machine.current() != state_transfer) {
          stored_copy_ = true;
          return;
        }
        stored_copy_ = true;
        PeerMachine::wake();
        // A connection that carries nothing (its sender is gone, or never
        // served it) does not keep the reception from the stored copy.
        if (connected_peer_key()) watch_for_stall(limits::reception_stalled);
      }
      return;
    case 0:
    case record_status::created:
    case 3:
      return;
    case record_status::accepted:
      if (!here) accepted_elsewhere.open();
      return;
  }
  if (status < 0 || (status > 10 && status < 998) || status > 999) return;
  VIMO_ERROR("%s: unexpected record status %s", *this, status);
  if (!cancel.opened()) finish(vimo::format_string(unknown_status, status));
}

float PeerReceiveMachine::progress() const {
  if (!reception_ || reception_->total() == 0)
    return reception_ && reception_->sender_told() ? 1.0f : 0.0f;
  return static_cast<float>(reception_->received()) / static_cast<float>(reception_->total());
}

bool PeerReceiveMachine::peer_done() const { return reception_ && reception_->sender_told(); }

}  // namespace machine
}  // namespace engine
