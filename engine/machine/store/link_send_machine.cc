#include "engine/machine/store/link_send_machine.hh"

#include <boost/filesystem/operations.hpp>

#include "engine/machine/file_names.hh"
#include "engine/machine/local_copy.hh"
#include "engine/machine/machine_host.hh"
#include "engine/machine/machine_transaction.hh"
#include "engine/machine/store/store_access.hh"
#include "engine/machine/transfer_reports.hh"
#include "engine/reports/notification_queue.hh"
#include "sched/sync/counter.hh"
#include "sched/sync/mutex.hh"
#include "server/client/client.hh"
#include "server/errors.hh"
#include "server/records/answers.hh"
#include "server/records/device.hh"
#include "server/records/link_transaction.hh"
#include "server/records/location.hh"
#include "server/records/user.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/path.hh"

VIMO_LOG_COMPONENT("engine.transfer.LinkSendMachine");

namespace engine {
namespace machine {

namespace bfs = boost::filesystem;

namespace {
constexpr std::int32_t payment_required_state = 13;
constexpr std::int32_t failed_elsewhere_state = 11;
constexpr const char* failed_text = "link failed";
constexpr const char* unexpected_text = "the service reported a status %s a link cannot have";
constexpr const char* package_folder = "package";
/// The path of a transfer report: the upload into the storage.
constexpr std::int32_t upload_path = 2;
}  // namespace

LinkSendMachine::LinkSendMachine(MachineTransaction& transaction_, std::uint32_t id_,
                                 const Files& files, const std::string& message,
                                 const Record& record_)
    : TransferMachine(transaction_, id_),
      record(record_),
      paths_(files.begin(), files.end()),
      message_(message) {
  origin = "link-send new";
  VIMO_ASSERT(!paths_.empty());
  refuse_paths_not_text(files);
  if (link().option_flag) link_flag_ = *link().option_flag;
  state_create = make_state(LinkSendState::create, [this] { create_link(); });
  state_register = make_state(LinkSendState::registration, [this] { register_link(); });
  add_transitions({
      {state_create, nullptr, Trigger::standard},
      {state_register, nullptr, Trigger::standard},
      {state_create, state_register, Trigger::ends},
      {state_register, state_transfer, Trigger::ends},
      {state_transfer, state_finished, Trigger::ends},
      {state_resumable, state_transfer, Trigger::closes, &transaction.flag_barrier},
  });
  // Asked before the standard error transition: the quota ends the link.
  for (auto* s : {state_create, state_register})
    machine.transition_add_catch<server::PaymentRequiredError>(*s, *state_end, true)
        .action_exception = [this](std::exception_ptr e) { on_payment_required(e); };
  VIMO_LOG(2, "%s: %s, %s paths", *this, origin, paths_.size());
  if (record->id.empty())
    run(*state_create);
  else
    resume_from_record();
}

LinkSendMachine::LinkSendMachine(MachineTransaction& transaction_, std::uint32_t id_,
                                 const Record& record_, bool local)
    : TransferMachine(transaction_, id_), record(record_) {
  origin = local ? "link-send restore local" : "link-send restore";
  message_ = link().text_d;
  if (link().option_flag) link_flag_ = *link().option_flag;
  VIMO_LOG(2, "%s: %s", *this, origin);
  if (local) {
    run(*state_fail);
  } else {
    run(*state_new);
    on_status(record->status);
  }
}

LinkSendMachine::~LinkSendMachine() { stop(); }

server::LinkTransaction& LinkSendMachine::link() const {
  auto* link = dynamic_cast<server::LinkTransaction*>(record.get());
  VIMO_ASSERT(link);
  return *link;
}

std::vector<std::pair<std::string, std::int64_t>> LinkSendMachine::items() {
  std::vector<std::pair<std::string, std::int64_t>> out;
  total_ = 0;
  for (const auto& text : paths_) {
    const bfs::path path(text);
    const auto size = static_cast<std::int64_t>(vimo::fs::total_size(path));
    out.emplace_back(path.filename().string(), size);
    total_ += size;
  }
  return out;
}

void LinkSendMachine::save_link(bool first) {
  const auto list = items();
  const UploadName name = upload_name(paths_);
  boost::optional<std::string> identifier;
  if (!first) identifier = transaction_id();
  server::LinkSaveAnswer answer =
      host().require_logged_in(true).save_link(list, name.name, message_, link_flag_, identifier);
  if (!first && answer.link.id != record->id)
    throw vimo::Error(
        vimo::format_string("the service answered the link %s for %s", answer.link.id, record->id));
  const std::string id = answer.link.id;
  link() = answer.link;
  record->id.clear();
  set_transaction_id(id);
  if (answer.location) access_ = std::move(answer.location);
  transaction.save();
}

void LinkSendMachine::create_link() {
  VIMO_LOG_SCOPE(2, "%s: creating the link", *this);
  set_transaction_state(transaction_state::registering);
  // Held until the identifier is stored: an event about this link that
  // arrives meanwhile waits, then finds it instead of adding a second.
  sched::Counter::Guard creating(host().creations_pending());
  save_link(true);
}

void LinkSendMachine::register_link() {
  VIMO_LOG_SCOPE(2, "%s: registering the link's contents", *this);
  // One file goes as it is: a copy of it keeps the upload safe from changes
  // at its place (a package is such a copy already).
  if (!upload_name(paths_).packed) {
    items();
    const LocalCopySettings copy = host().local_copy_settings();
    if (auto copies = make_local_copy(copy, transaction.directory, paths_,
                                      static_cast<std::uint64_t>(total_));
        copies && *copies != paths_) {
      paths_ = *copies;
      transaction.files = Files(paths_.begin(), paths_.end());
      // A restart that misses it copies again.
      transaction.post_save();
    }
  }
  try {
    sched::Mutex::Lock lock(host().link_registration());
    save_link(false);
  } catch (const std::exception& e) {
    VIMO_ERROR("%s: registering failed: %s", *this, e.what());
    throw;
  }
  VIMO_LOG(2, "%s: link of %s paths, %s bytes (message of %s bytes, flag %s)", *this, paths_.size(),
           total_, message_.size(), link_flag_);
  if (NotificationQueue* queue = host().event_queue())
    queue->post_link_transfer_summary(transaction_id(), host().session_user().id,
                                      static_cast<std::int64_t>(paths_.size()), total_,
                                      static_cast<std::int32_t>(message_.size()), link_flag_,
                                      file_extensions(paths_), false);
}

void LinkSendMachine::on_payment_required(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const server::PaymentRequiredError& e) {
    VIMO_ERROR("%s: %s (%s of %s bytes used, %s to share)", *this, e.what(), e.number_a, e.number_b,
               total_);
    transaction.reason = e.what();
  }
  payment_required_ = true;
  set_transaction_state(payment_required_state);
  if (NotificationQueue* queue = host().event_queue()) {
    std::int64_t used = 0, quota = 0;
    try {
      std::rethrow_exception(error);
    } catch (const server::PaymentRequiredError& e) {
      used = e.number_a;
      quota = e.number_b;
    }
    queue->post_link_upload_sizes(static_cast<std::uint64_t>(total_),
                                  static_cast<std::uint64_t>(used),
                                  static_cast<std::uint64_t>(quota));
  }
}

std::unique_ptr<server::TransferLocation> LinkSendMachine::stored_copy_access(bool keep) {
  VIMO_ASSERT_MSG(!record->id.empty(), "%s: no link to store", *this);
  if (!keep || !access_) {
    VIMO_LOG(2, "%s: asking the service for the storage", *this);
    save_link(false);
    if (!access_)
      throw StoreAccessError("the service answered the link without a storage location");
  }
  return access_->clone();
}

void LinkSendMachine::transfer() {
  VIMO_LOG_SCOPE(2, "%s: uploading", *this);
  set_transaction_state(transaction_state::through_store);
  if (total_ == 0) items();
  upload_ = std::make_unique<TransactionUpload>(
      transaction, paths_, static_cast<std::uint64_t>(total_),
      retried_location([this](bool keep) { return stored_copy_access(keep); }),
      UploadSettings::from_environment(), writer_);
  upload_->on_retry = [this](const objectstore::RequestError& e, bool again) {
    report_request_retry(e, again);
  };
  upload_->on_start = [this] {
    if (NotificationQueue* queue = host().event_queue())
      queue->post_transfer_end(transaction_id(), upload_path, 0.0, 0);
  };
  upload_->on_end = [this](const TransactionUpload::Report& r) {
    VIMO_LOG(2, "%s: upload ended with %s after %s s, %s bytes%s%s", *this, r.result, r.seconds,
             r.bytes, r.error.empty() ? "" : ": ", r.error);
    if (NotificationQueue* queue = host().event_queue())
      queue->post_transfer_end_details(transaction_id(), upload_path, r.seconds, r.bytes, r.result,
                                       r.error, 0);
  };
  upload_->run([this](const std::string& reason) { finish(reason); });
  if (!cancel.opened()) uploaded_ = true;
}

float LinkSendMachine::progress() const {
  if (uploaded_) return 1.0f;
  return upload_ ? upload_->progress() : 0.0f;
}

void LinkSendMachine::push_status(std::int32_t status) {
  host().require_logged_in(true).update_transaction_progress(transaction_id(), boost::none, status,
                                                             boost::none, end_reason(status));
}

bool LinkSendMachine::is_this_device() const {
  return transaction.sent_here != 0 || record->sender_device_id == host().current_device().id;
}

void LinkSendMachine::on_end() {
  // The end state shows an unfinished link as failed; one the quota
  // refused keeps saying so.
  if (payment_required_) set_transaction_state(payment_required_state);
  boost::system::error_code ignored;
  bfs::remove_all(transaction.directory / package_folder, ignored);
}

void LinkSendMachine::unexpected_status(std::int32_t status) {
  VIMO_ERROR("%s: unexpected status %s", *this, status);
  finish(vimo::format_string(unexpected_text, status));
}

void LinkSendMachine::on_status(std::int32_t status) {
  VIMO_LOG(2, "%s: status %s", *this, status);
  const bool here = is_this_device();
  // A link is never rejected: that status is unexpected below.
  if (end_by_status(status, here, {nullptr, false, failed_text})) return;
  switch (status) {
    case 0:
    case record_status::created:
      if (!here) set_transaction_state(transaction_state::fresh);
      return;
    case 3:
      return;
    case 8:
      if (!here) set_transaction_state(failed_elsewhere_state);
      return;
    case record_status::accepted:
    case record_status::rejected:
    case record_status::finished_stored:
    case record_status::stored:
    case 998:
    case 999:
      unexpected_status(status);
      return;
  }
}

void LinkSendMachine::resume_from_record() {
  const std::string name = load_snapshot();
  VIMO_LOG(2, "%s: resuming from \"%s\"", *this, name);
  for (auto* s : {state_cancel, state_create, state_register, state_end, state_fail, state_finished,
                  state_rejected, state_transfer, state_new}) {
    if (!name.empty() && s->name == name) {
      run(*s);
      return;
    }
  }
  if (!name.empty()) VIMO_ERROR("%s: no state named \"%s\"", *this, name);
  if (run_ended(record->status)) return;
  if (record->status == 0 || record->status == record_status::created) {
    if (!is_this_device())
      run(*state_new);
    else
      run(record->id.empty() ? *state_create : *state_transfer);
    return;
  }
  VIMO_ERROR("%s: nothing to resume in status %s", *this, static_cast<int>(record->status));
  run(*state_end);
}

}  // namespace machine
}  // namespace engine
