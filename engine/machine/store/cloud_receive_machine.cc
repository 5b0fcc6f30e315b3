#include "engine/machine/store/cloud_receive_machine.hh"

#include <boost/filesystem/operations.hpp>

#include <chrono>

#include "engine/machine/machine_host.hh"
#include "engine/machine/machine_transaction.hh"
#include "engine/reports/notification_queue.hh"
#include "server/client/client.hh"
#include "server/records/device.hh"
#include "server/records/peer_transaction.hh"
#include "server/records/user.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.CloudReceiveMachine");

namespace engine {
namespace machine {

namespace {
constexpr const char* record_file = "download.json";
/// The paths of the transfer reports: an attempt starts on the stored
/// copy's and ends on the storage's.
constexpr std::int32_t store_path = 1;
constexpr std::int32_t end_path = 2;
constexpr const char* no_url = "the service gives no download address for %s";
constexpr const char* file_error = "cannot write the download: %s";
constexpr const char* failed_text = "transfer failed";
constexpr const char* unexpected_text =
    "the service reported a status %s this transfer cannot have";
}  // namespace

CloudReceiveMachine::CloudReceiveMachine(MachineTransaction& transaction_, std::uint32_t id_,
                                         const Record& record_)
    : TransferMachine(transaction_, id_), record(record_), stored("stored"), accepted("accepted") {
  origin = "cloud-receive";
  (void)peer();
  state_upload_wait = make_state(CloudReceiveState::upload_wait, [this] {
    VIMO_LOG(2, "%s: waiting for the sender's upload", *this);
    set_transaction_state(transaction_state::waiting_store);
  });
  state_waiting = make_state(CloudReceiveState::decision_wait, [this] {
    VIMO_LOG(2, "%s: waiting for the user", *this);
    set_transaction_state(transaction_state::waiting);
  });
  state_accepting = make_state(CloudReceiveState::accepting, [this] {
    VIMO_LOG(2, "%s: accepted", *this);
    set_status(record_status::accepted);
  });
  // Without their records a restart comes back to them from the service's
  // record all the same; the offer is shown without waiting for the disk.
  resume_without_waiting(*state_upload_wait);
  resume_without_waiting(*state_waiting);
  add_transitions({
      {state_upload_wait, nullptr, Trigger::standard},
      {state_waiting, nullptr, Trigger::standard},
      {state_accepting, nullptr, Trigger::standard},
      {state_upload_wait, state_waiting, Trigger::opens, &stored},
      {state_waiting, state_accepting, Trigger::opens, &accepted},
      {state_waiting, state_rejected, Trigger::opens, &rejected},
      {state_accepting, state_transfer, Trigger::ends},
      {state_transfer, state_finished, Trigger::ends},
      {state_resumable, state_transfer, Trigger::closes, &transaction.flag_barrier},
  });
  start();
}

CloudReceiveMachine::~CloudReceiveMachine() { stop(); }

server::PeerTransaction& CloudReceiveMachine::peer() const {
  auto* peer = dynamic_cast<server::PeerTransaction*>(record.get());
  VIMO_ASSERT_MSG(peer, "%s: not a transfer between people", *this);
  return *peer;
}

void CloudReceiveMachine::start() {
  const std::string name = load_snapshot();
  for (auto* s : {state_cancel, state_waiting, state_accepting, state_end, state_fail,
                  state_finished, state_rejected}) {
    if (!name.empty() && s->name == name) {
      VIMO_LOG(2, "%s: resuming in %s", *this, name);
      run(*s);
      return;
    }
  }
  if (run_ended(record->status)) return;
  switch (record->status) {
    case 0:
    case record_status::created:
      run(*state_upload_wait);
      return;
    case record_status::accepted:
      run(is_this_device() ? *state_accepting : *state_new);
      return;
    case record_status::finished_stored:
      run(*state_waiting);
      return;
    default:
      break;
  }
  VIMO_LOG(2, "%s: nothing to do in status %s", *this, static_cast<int>(record->status));
  run(*state_end);
}

void CloudReceiveMachine::accept(const boost::optional<std::string>& destination) {
  VIMO_LOG(2, "%s: accept%s%s", *this, destination ? " into " : "",
           destination ? *destination : "");
  if (accepted.opened()) return;
  if (NotificationQueue* queue = host().event_queue())
    queue->post_transfer_mark(transaction_id(), false);
  subfolder_ = destination;
  peer().recipient_device_id = host().current_device().id;
  accepted.open();
}

void CloudReceiveMachine::reject() {
  VIMO_LOG(2, "%s: reject", *this);
  rejected.open();
}

bool CloudReceiveMachine::is_this_device() const {
  const vimo::UUID& device = peer().recipient_device_id;
  return device == host().current_device().id ||
         (device == vimo::UUID() && peer().recipient_id == host().session_user().id);
}

void CloudReceiveMachine::unexpected_status(std::int32_t status) {
  VIMO_ERROR("%s: unexpected status %s", *this, status);
  finish(vimo::format_string(unexpected_text, status));
}

void CloudReceiveMachine::on_status(std::int32_t status) {
  VIMO_LOG(2, "%s: status %s", *this, status);
  const bool here = is_this_device();
  if (end_by_status(status, here, {&rejected, false, failed_text})) return;
  switch (status) {
    case record_status::finished_stored:
      stored.open();
      return;
    case 0:
    case record_status::created:
      if (!here) set_transaction_state(transaction_state::fresh);
      return;
    case record_status::accepted:
    case 3:
    case record_status::stored:
      return;
  }
  unexpected_status(status);
}

void CloudReceiveMachine::push_status(std::int32_t status) {
  const server::Device& device = host().current_device();
  host().require_logged_in(true).update_transaction(
      transaction_id(), static_cast<server::TransactionStatus>(status), device.id,
      device.name.get(), boost::none, end_reason(status));
}

std::string CloudReceiveMachine::url() {
  if (peer().has_extra && peer().extra && !peer().extra->empty()) return *peer().extra;
  VIMO_ERROR("%s: no download address in the record: asking the service", *this);
  server::PeerTransaction fresh =
      host().require_logged_in(true).fetch_peer_transaction(transaction_id());
  if (fresh.has_extra && fresh.extra && !fresh.extra->empty()) return *fresh.extra;
  throw vimo::Error(vimo::format_string(no_url, transaction_id()));
}

void CloudReceiveMachine::transfer() {
  VIMO_LOG_SCOPE(2, "%s: downloading", *this);
  download_ = std::make_unique<CloudDownload>(url(), host().download_folder(), subfolder_,
                                              transaction.directory / record_file);
  auto started = std::make_shared<std::chrono::steady_clock::time_point>();
  download_->on_attempt_start = [this, started](const CloudDownload::Attempt&) {
    *started = std::chrono::steady_clock::now();
    if (NotificationQueue* queue = host().event_queue())
      queue->post_transfer_end(transaction_id(), store_path, 0.0, 0);
  };
  download_->on_attempt_end = [this, started](const CloudDownload::Attempt& a) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - *started).count();
    const std::int32_t result = a.success ? 0 : a.error.empty() ? 3 : 2;
    if (NotificationQueue* queue = host().event_queue())
      queue->post_transfer_end_details(transaction_id(), end_path, seconds, a.bytes, result,
                                       a.error, 0);
  };
  try {
    download_->prepare();
    set_transaction_state(transaction_state::through_store);
    download_->run();
    downloaded_ = true;
  } catch (const boost::filesystem::filesystem_error& e) {
    VIMO_WARNING("%s: %s", *this, e.what());
    finish(vimo::format_string(file_error, e.code().message()));
  } catch (const std::exception& e) {
    record_failure(std::current_exception());
    throw;
  }
}

void CloudReceiveMachine::finished() {
  VIMO_LOG_SCOPE(2, "%s: finishing", *this);
  // Several files, or one folder, were stored as one archive.
  if (peer().number_1 > 1 || peer().flag_1) {
    if (!download_) {
      download_ = std::make_unique<CloudDownload>(url(), host().download_folder(), subfolder_,
                                                  transaction.directory / record_file);
      download_->prepare();
    }
    download_->unpack();
  }
  set_status(record_status::finished);
}

float CloudReceiveMachine::progress() const {
  if (downloaded_) return 1.0f;
  return download_ ? download_->progress() : 0.0f;
}

}  // namespace machine
}  // namespace engine
