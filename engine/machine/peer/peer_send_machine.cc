#include "engine/machine/peer/peer_send_machine.hh"

#include <algorithm>

#include <boost/filesystem/operations.hpp>

#include "crypto/identity/user_keys.hh"
#include "engine/config/configuration.hh"
#include "engine/error.hh"
#include "engine/machine/blocks/peer_limits.hh"
#include "engine/machine/file_names.hh"
#include "engine/machine/local_copy.hh"
#include "engine/machine/machine_host.hh"
#include "engine/machine/machine_transaction.hh"
#include "engine/machine/store/store_access.hh"
#include "engine/machine/stored_copy_settings.hh"
#include "engine/machine/transfer_reports.hh"
#include "engine/reports/notification_queue.hh"
#include "engine/texts.hh"
#include "net/procedures/peer_procedures.hh"
#include "net/procedures/procedure_table.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/duration.hh"
#include "sched/exceptions.hh"
#include "sched/net/errors.hh"
#include "sched/sync/counter.hh"
#include "sched/sync/scope.hh"
#include "server/client/client.hh"
#include "server/records/answers.hh"
#include "server/records/device.hh"
#include "server/records/peer_transaction.hh"
#include "server/records/user.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/path.hh"
#include "vimo/lifetime/finally.hh"
#include "vimo/serialization/binary/streams/holders.hh"

VIMO_LOG_COMPONENT("engine.transfer.PeerSendMachine");

namespace engine {
namespace machine {

namespace bfs = boost::filesystem;

namespace {
constexpr const char* source_file = "source.json";
constexpr const char* unknown_status = "the service reported the status %s, unknown to a sender";
constexpr const char* failed_remotely = "failed elsewhere";
constexpr const char* no_storage = "the service gives no storage for %s";
constexpr const char* no_file_source = "a send through the stored copy only has no file source";
constexpr const char* missing_reason = "a file to send is missing";
constexpr const char* unreadable_format = "cannot read the files: %s";
constexpr const char* left_early = "the recipient left before the end";
/// How long one wait for the service's news lasts before it is waited for
/// again: the news comes pushed, this only bounds each wait.
constexpr std::int64_t news_wait_us = 3'600'000'000;

struct Procedures : net::RpcBase, net::PeerProcedures {
  explicit Procedures(net::ChannelMux& mux) : RpcBase(mux), PeerProcedures(mux) {}
};

std::string last_component(const std::string& path) {
  bfs::path p(path);
  if (p.filename() == ".") p = p.parent_path();
  return p.filename().string();
}
}  // namespace

PeerSendMachine::PeerSendMachine(MachineTransaction& transaction_, std::uint32_t id_,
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
  if (paths_.empty()) throw Error("nothing to send", -6);
  refuse_paths_not_text(paths_);
  VIMO_LOG(2, "%s to %s, %s paths", *this, recipient, files.size());
  build();
  auto& peer = peer_record();
  peer.files.clear();
  // The service and the interface show the names as text; the files
  // travel with their bytes.
  for (const auto& p : paths_) peer.files.push_back(display_name(last_component(p)));
  peer.flag_1 = bfs::is_directory(paths_.front());
  run(*create_state);
}

PeerSendMachine::PeerSendMachine(MachineTransaction& transaction_, std::uint32_t id_,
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
  on_open(*state_new, *state_end, recipient_rejected, false);
  if (local) {
    // Sent from here, without its files: a machine that cannot go on runs
    // straight to its end, so its state is final and its folder goes.
    if (transaction.reason.empty()) transaction.reason = "interrupted on this device";
    run(*state_fail);
  } else {
    run(*state_new);
  }
  on_status(peer_record().status);
}

PeerSendMachine::PeerSendMachine(MachineTransaction& transaction_, std::uint32_t id_,
                                 const Files& files, const std::string& message,
                                 const Record& record_, const crypto::Identity&)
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
  peer.files.clear();
  // The service and the interface show the names as text; the files
  // travel with their bytes.
  for (const auto& p : paths_) peer.files.push_back(display_name(last_component(p)));
  resume_from_record();
}

PeerSendMachine::~PeerSendMachine() { stop(); }

void PeerSendMachine::build() {
  store_road_ = make_peer_store_road(host());
  create_state = make_state(PeerSendState::create, [this] { create_transaction(); });
  initialize_state = make_state(PeerSendState::registration, [this] { initialize_transaction(); });
  await_state = make_state(PeerSendState::await, [this] { await_recipient(); });
  add_transitions({
      {create_state, initialize_state, Trigger::ends},
      {create_state, nullptr, Trigger::standard},
      {initialize_state, nullptr, Trigger::standard},
      {await_state, nullptr, Trigger::standard},
      {initialize_state, await_state, Trigger::ends},
      {await_state, state_finished, Trigger::opens, &upload_complete, true},
      {await_state, state_transfer, Trigger::opens, &peer_accepted, true},
      {await_state, state_end, Trigger::opens, &recipient_rejected, true},
      {await_state, state_pausing, Trigger::opens, &transaction.yes_barrier, true},
      {state_resumable, await_state, Trigger::closes, &transaction.flag_barrier, true},
      {state_paused, await_state, Trigger::closes, &transaction.flag_barrier},
  });
  // The recipient came online during an upload begun for want of a device:
  // the wait for the recipient is decided anew.
  machine.transition_add(*await_state, *await_state, {&recipient_back}, true);
}

void PeerSendMachine::resume_from_record() {
  const std::string name = load_snapshot();
  VIMO_LOG(2, "%s: resuming from \"%s\"", *this, name);
  for (sched::fsm::State* s :
       {state_cancel, create_state, initialize_state, state_end, state_fail, state_finished,
        state_rejected, state_transfer, await_state, state_new, state_pausing, state_paused})
    if (s->name == name) {
      run(*s);
      on_status(peer_record().status);
      return;
    }
  if (!name.empty()) VIMO_WARNING("%s: no state named \"%s\"", *this, name);
  const std::int32_t status = peer_record().status;
  switch (status) {
    case 0:
    case record_status::created:
    case record_status::stored:
      if (!is_this_device())
        run(*state_new);
      else
        run(transaction.server_id().empty() ? *create_state : *await_state);
      break;
    case record_status::accepted:
      if (is_this_device()) run(through_store() ? *await_state : *state_transfer);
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

bool PeerSendMachine::is_this_device() const {
  return transaction.record && transaction.record->sender_device_id == host().current_device().id;
}

vimo::UUID PeerSendMachine::peer_device() const {
  return PeerMachine::peer_record().recipient_device_id;
}

std::string PeerSendMachine::peer_user_id() const {
  return PeerMachine::peer_record().recipient_id;
}

void PeerSendMachine::create_transaction() {
  VIMO_LOG(2, "%s: creating the transaction", *this);
  // A restart in this state finds the identifier of the first creation.
  if (!transaction.server_id().empty()) {
    VIMO_LOG(2, "%s: created already as %s", *this, transaction.server_id());
    return;
  }
  // Held until the identifier is stored: an event about this transaction
  // that arrives meanwhile waits, then finds it instead of adding a second.
  sched::Counter::Guard creating(host().creations_pending());
  auto& peer = peer_record();
  const std::vector<std::string> names(peer.files.begin(), peer.files.end());
  const std::string created = host().require_logged_in(true).create_peer_transaction(
      peer.recipient_id, names, static_cast<std::int64_t>(names.size()), message_);
  set_transaction_id(created);
  transaction.save();
}

void PeerSendMachine::initialize_transaction() {
  set_transaction_state(transaction_state::registering);
  auto& peer = peer_record();
  std::vector<std::string> paths(paths_.begin(), paths_.end());
  std::uint64_t total = 0;
  for (const auto& p : paths) total += vimo::fs::total_size(p);
  VIMO_LOG(3, "%s: %s bytes to send", *this, total);
  const LocalCopySettings copy = host().local_copy_settings();
  if (auto copies = make_local_copy(copy, transaction.directory, paths, total)) {
    if (*copies != paths) {
      paths_.assign(copies->begin(), copies->end());
      transaction.files = paths_;
      // A restart that misses it copies again; the save below waits for it.
      transaction.post_save();
    }
  }
  // A recipient already known to have no account gets no file source; for
  // anyone else the file source's own sizes are registered.
  if (!through_store() && !known_without_account()) total = file_source().total_size();
  bool through = register_contents(total);
  peer.has_extra = through;
  if (!through && !files_) {
    // The address became an account meanwhile: registered again with the
    // file source's sizes.
    VIMO_LOG(2, "%s: the recipient has an account now", *this);
    const std::uint64_t sized = file_source().total_size();
    if (sized != total) through = register_contents(sized);
    peer.has_extra = through;
  }
  if (through) {
    if (files_) files_->remove_snapshot();
    files_.reset();
  } else {
    // Saved when it was made; nothing of it changed since.
    file_source();
  }
  if (NotificationQueue* q = queue())
    q->post_peer_transfer_summary(
        transaction_id(), host().session_user().id, peer.recipient_id,
        static_cast<std::int64_t>(peer.files.size()), peer.number_2,
        static_cast<std::int32_t>(message_.size()), through, false,
        file_extensions(std::vector<std::string>(paths_.begin(), paths_.end())));
  peer.status = static_cast<server::TransactionStatus>(record_status::created);
  transaction.save();
  VIMO_LOG(2, "%s: registered%s", *this, through ? ", through the stored copy only" : "");
}

bool PeerSendMachine::register_contents(std::uint64_t total) {
  auto& peer = peer_record();
  const std::vector<std::string> names(peer.files.begin(), peer.files.end());
  peer.number_1 = static_cast<std::int64_t>(names.size());
  peer.number_2 = static_cast<std::int64_t>(total);
  boost::optional<vimo::UUID> device;
  if (!peer.recipient_device_id.is_nil()) device = peer.recipient_device_id;
  const server::PeerTransactionCreated answer =
      host().require_logged_in(true).save_peer_transaction(
          peer.recipient_id, names, peer.number_1, peer.number_2, peer.flag_1,
          host().current_device().id, message_, transaction_id(), device);
  host().store_user(answer.recipient, false, false);
  peer.recipient_id = answer.recipient.id;
  set_transaction_id(answer.created_id);
  return answer.recipient.text_1 == texts::status_pending;
}

bool PeerSendMachine::through_store() const { return PeerMachine::peer_record().has_extra; }

bool PeerSendMachine::known_without_account() const {
  try {
    return host().find_or_fetch(PeerMachine::peer_record().recipient_id, false).text_1 ==
           texts::status_pending;
  } catch (const vimo::Exception&) {
    return false;  // not known yet
  }
}

FileSource& PeerSendMachine::file_source() {
  if (files_) return *files_;
  if (through_store()) throw vimo::Error(no_file_source);
  files_ = std::make_unique<FileSource>(host().user_identity().key_pair(),
                                        transaction.directory / source_file,
                                        host().configuration().set_aside.get());
  if (files_->file_count() == 0)
    for (const auto& p : paths_) files_->add_path(p);
  files_->save();
  return *files_;
}

bool PeerSendMachine::obtain_peer_key(bool required) {
  FileSource& files = file_source();
  if (files.has_peer_key()) return true;
  if (const crypto::PublicKey* key = connected_peer_key()) {
    files.set_peer_key(*key);
    return true;
  }
  // Without a connection the recipient's user record carries the key text.
  const server::User& user = host().find_or_fetch(peer_record().recipient_id, true);
  if (!user.text_2.empty()) {
    crypto::PublicKey key;
    vimo::serialization::from_armoured(user.text_2, key);
    files.set_peer_key(key);
    return true;
  }
  if (required) throw vimo::Error("the recipient's key is not known yet");
  return false;
}

[[noreturn]] void PeerSendMachine::follow_record() {
  // The service pushes every change of the record through the channel, and
  // a reconnection reads every record again; the barriers such a change
  // opens end this wait. Nothing is read from here.
  for (;;) sched::sleep(sched::Duration(news_wait_us));
}

void PeerSendMachine::await_recipient() {
  VIMO_LOG(2, "%s: waiting for the recipient", *this);
  auto& peer = peer_record();
  if (through_store()) {
    upload_whole();
    if (!cancel.opened()) upload_complete.open();
    return;
  }
  if (peer.status == record_status::stored) {
    VIMO_LOG(2, "%s: the files wait in the stored copy", *this);
    set_transaction_state(transaction_state::stored);
    follow_record();
  }
  const server::User& user = host().find_or_fetch(peer.recipient_id, true);
  const bool pending = user.text_1 == texts::status_pending;
  const bool device = device_to_reach(user);
  const std::int64_t limit = stored_copy_limit(host().account_features());
  const bool allowed = peer.number_2 < limit;
  VIMO_LOG(2, "%s: %s bytes, %sa device to reach%s", *this, peer.number_2, device ? "" : "no ",
           allowed ? "" : vimo::format_string(", over the stored copy's limit of %s", limit));
  set_transaction_state(transaction_state::waiting);
  if (!pending && allowed) {
    if (!device) {
      // Until a device of the recipient comes online (peer_online).
      nobody_to_reach_ = true;
      vimo::SafeFinally reached([this] { nobody_to_reach_ = false; });
      transfer_with_store();
    } else if (auto delay = stored_copy_delay(host().account_features())) {
      VIMO_LOG(2, "%s: into the stored copy unless accepted within %s s", *this, *delay);
      sched::sleep(sched::Duration(*delay * 1'000'000));
      VIMO_LOG(2, "%s: not accepted in time: into the stored copy", *this);
      transfer_with_store();
    }
  }
  follow_record();
}

bool PeerSendMachine::goes_without_peer() const {
  return store_road_ && vimo::os::getenv(texts::env_no_stored_copy, "").empty() &&
         !through_store() &&
         PeerMachine::peer_record().number_2 < stored_copy_limit(host().account_features());
}

void PeerSendMachine::transfer_without_peer() {
  VIMO_LOG(2, "%s: the recipient's device is away: into the stored copy", *this);
  // Stored: the recipient reads it from there when it comes back, and its
  // end comes with the record. Not stored (the storage did not answer):
  // tried again after a pause, until the device comes back.
  sched::Duration pause(limits::away_store_pause_first);
  while (goes_without_peer() && !cancel.opened()) {
    if (transfer_with_store()) follow_record();
    if (cancel.opened()) break;
    set_transaction_state(net::transaction_state::connecting);
    if (!reported_away()) {
      // Away only for not connecting: the send waits for it to connect.
      road_without_peer_failed();
      return;
    }
    VIMO_LOG(2, "%s: the stored copy again in %s", *this, sched::duration_string(pause));
    sched::sleep(pause);
    pause = std::min<sched::Duration>(2 * pause, limits::away_store_pause_longest);
  }
}

bool PeerSendMachine::device_to_reach(const server::User& user) const {
  // One's own only other device is this one: nobody to reach.
  const bool myself = user.id == host().session_user().id;
  for (const auto& d : user.device_ids)
    if (!myself || d != host().current_device().id) return true;
  return false;
}

void PeerSendMachine::upload_whole() {
  VIMO_LOG_SCOPE(2, "%s: uploading for a recipient without an account", *this);
  set_transaction_state(transaction_state::through_store);
  std::uint64_t total = 0;
  for (const auto& p : paths_) total += vimo::fs::total_size(p);
  upload_ = std::make_unique<TransactionUpload>(
      transaction, std::vector<std::string>(paths_.begin(), paths_.end()), total,
      [this](bool) { return stored_copy_access(); }, UploadSettings::from_environment(), writer_);
  upload_->on_retry = [this](const objectstore::RequestError& e, bool again) {
    report_request_retry(e, again);
  };
  auto report = std::make_shared<std::unique_ptr<AttemptReport>>();
  upload_->on_start = [this, report] {
    *report = std::make_unique<AttemptReport>(*this, report_path::upload);
  };
  upload_->on_end = [report](const TransactionUpload::Report& r) {
    if (!*report) return;
    (*report)->bytes = r.bytes;
    (*report)->result = r.result;
    (*report)->error = r.error;
    report->reset();
  };
  upload_->run([this](const std::string& reason) { finish(reason); });
  if (!cancel.opened()) uploaded_ = true;
}

std::unique_ptr<server::TransferLocation> PeerSendMachine::stored_copy_access() {
  // An update without news asks the service where the storage is.
  const server::Device& device = host().current_device();
  server::TransferUpdate answer = host().require_logged_in(true).update_transaction(
      transaction_id(), boost::none, device.id, device.name.get(), boost::none);
  if (!answer.location) throw StoreAccessError(vimo::format_string(no_storage, transaction_id()));
  return std::move(answer.location);
}

bool PeerSendMachine::transfer_with_store() {
  if (!store_road_ || !vimo::os::getenv(texts::env_no_stored_copy, "").empty()) {
    VIMO_LOG(3, "%s: %s is set: nothing goes into the stored copy", *this,
             texts::env_no_stored_copy);
    return false;
  }
  set_transaction_state(transaction_state::through_store);
  AttemptReport report(*this, report_path::stored_copy);
  try {
    storing_ = true;
    vimo::SafeFinally stored([this] { storing_ = false; });
    report.bytes = store_road_->send(*this);
    report.result = report_result::success;
  } catch (const SourceFileError& e) {
    report.failed(std::current_exception());
    VIMO_WARNING("%s: %s", *this, e.what());
    finish(e.what());
    return false;
  } catch (const boost::filesystem::filesystem_error& e) {
    report.failed(std::current_exception());
    VIMO_WARNING("%s: %s", *this, e.what());
    finish(e.code() == boost::system::errc::no_such_file_or_directory
               ? std::string(missing_reason)
               : vimo::format_string(unreadable_format, e.code().message()));
    return false;
  } catch (const sched::Terminate&) {
    report.result = report_result::interrupted;
    throw;
  } catch (const std::exception& e) {
    // The recipient can still be reached directly: the send waits.
    report.failed(std::current_exception());
    VIMO_ERROR("%s: the stored copy failed: %s", *this, e.what());
    set_transaction_state(transaction_state::waiting);
    return false;
  }
  set_transaction_state(transaction_state::stored);
  return true;
}

void PeerSendMachine::transfer() {
  file_source();
  PeerMachine::transfer();
  // The recipient has everything: the service's record says when it noted
  // so, also when the channel does not.
  if (files_ && files_->finished_barrier.opened()) follow_record();
}

std::unique_ptr<net::RpcBase> PeerSendMachine::make_procedures(net::ChannelMux& mux) {
  auto procedures = std::make_unique<Procedures>(mux);
  limit_calls(procedures->table, true);
  file_source().hold(vimo::os::getenv(texts::env_test_hold_call, ""));
  file_source().install(*procedures, transaction_id());
  return procedures;
}

void PeerSendMachine::run_transfer(net::RpcBase& base, const net::PeerConnection&) {
  auto& p = dynamic_cast<Procedures&>(base);
  obtain_peer_key(true);
  // What an attempt cut short had served is kept, without holding up the
  // first call of this one.
  files_->save_later();
  const std::uint64_t before = files_->transferred();
  AttemptReport report(*this, report_path::direct, attempts());
  const auto served = [&] {
    const std::uint64_t now = files_->transferred();
    return now > before ? now - before : 0;
  };
  std::string stopped;
  sched::Scope chatter;
  if (!files_->held().empty())
    // Holding a call, yet never silent: the recipient is called meanwhile.
    chatter.run_background("keep calling", [&p] {
      try {
        for (;;) {
          p.version.call();
          sched::sleep(std::chrono::milliseconds(500));
        }
      } catch (const sched::Terminate&) {
        throw;
      } catch (...) {
        // The connection went: serving ends with it.
      }
    });
  try {
    // Calls are served side by side: the recipient keeps several blocks
    // in flight, and each is read and sealed on the pool meanwhile.
    p.table.run_concurrently([&](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const SourceFileError& e) {
        // The recipient is told the reason, and serving ends.
        stopped = e.what();
        throw net::FinalCallError(e.what());
      } catch (...) {
        // Answered to the recipient as it stands (it asks again or gives
        // up); this side's log is the only other place that tells of it.
        VIMO_WARNING("%s: a call of the recipient failed: %s", *this, vimo::exception_string());
      }
    });
  } catch (...) {
    report.bytes = served();
    report.failed(std::current_exception());
    throw;
  }
  files_->save();
  report.bytes = served();
  VIMO_LOG(2, "%s: serving ended at %s", *this, files_->progress());
  if (!stopped.empty()) {
    report.result = report_result::error;
    report.error = stopped;
    finish(stopped);
    return;
  }
  // The recipient left before it had everything: connected anew.
  if (!files_->finished_barrier.opened()) {
    report.result = report_result::error;
    report.error = left_early;
    throw net::ConnectionClosed(left_early);
  }
  report.result = report_result::success;
}

void PeerSendMachine::on_status(std::int32_t status) {
  VIMO_LOG(2, "%s: record status %s", *this, status);
  VIMO_ASSERT(sched::current_scheduler());
  const bool sending = is_this_device();
  if (end_by_status(status, sending, {&recipient_rejected, true, failed_remotely})) return;
  switch (status) {
    case 0:
    case record_status::created:
    case record_status::stored:
      if (!sending) set_transaction_state(transaction_state::fresh);
      return;
    case record_status::accepted:
      // Received from the storage: accepted only once all of it is there.
      if (sending && !through_store()) peer_accepted.open();
      return;
    case 3:
      return;
  }
  if (status < 0) return;
  // A status no sender expects ends this transaction only, with a reason.
  VIMO_ERROR("%s: unexpected record status %s", *this, status);
  if (!cancel.opened()) finish(vimo::format_string(unknown_status, status));
}

void PeerSendMachine::on_presence(const std::string& user, bool online, const vimo::UUID& device,
                                  bool connected) {
  if (user != peer_record().recipient_id) return;
  // A send to the user follows the user's presence; one to a device, only
  // that device's.
  const auto& target = peer_record().recipient_device_id;
  if (target.is_nil())
    peer_online(online);
  else if (target == device)
    peer_online(connected);
}

void PeerSendMachine::peer_online(bool online) {
  PeerMachine::peer_online(online);
  if (!online || !nobody_to_reach_) return;
  // Reached only when the recipient's devices, as this device knows them
  // now, hold one to reach: the decision taken anew cannot come back here.
  try {
    if (!device_to_reach(host().find_or_fetch(peer_record().recipient_id, false))) return;
  } catch (const sched::Terminate&) {
    throw;
  } catch (const std::exception& e) {
    VIMO_LOG(2, "%s: the recipient is not known: %s", *this, e.what());
    return;
  }
  VIMO_LOG(2, "%s: the recipient came online: waiting for the acceptance again", *this);
  recipient_back.signal();
}

void PeerSendMachine::wake() {
  if (storing_) {
    VIMO_LOG(2, "%s: woken while uploading into the stored copy: the upload goes on", *this);
    return;
  }
  PeerMachine::wake();
}

float PeerSendMachine::progress() const {
  if (through_store()) return uploaded_ ? 1.0f : upload_ ? upload_->progress() : 0.0f;
  return files_ ? files_->progress() : 0.0f;
}

void PeerSendMachine::finished() {
  VIMO_LOG(2, "%s: finished%s", *this, through_store() ? " into the stored copy" : "");
  set_status(through_store() ? record_status::finished_stored : record_status::finished);
}

bool PeerSendMachine::peer_done() const { return files_ && files_->finished_barrier.opened(); }

void PeerSendMachine::on_end() {
  VIMO_LOG(2, "%s: ended", *this);
  upload_.reset();
  if (files_) files_->remove_snapshot();
  files_.reset();
}

}  // namespace machine
}  // namespace engine
