/*
 * Keeps one transfer's latest engine record and answers the lists' questions from it. Both
 * constructors end in `apply`, the step that replaces the record and derives the time, the pause
 * flag, the received folder and the name cache's validity from it. The role and device checks
 * compare the record with the hub's current user and device ids, so an answer can change without a
 * new record. `apply` emits nothing: whoever calls it has to call `announce_update` before
 * listeners hear of the change.
 */
#include "vorn-gui-qt/hub/models/transaction_model.hh"

#include <algorithm>

#include "engine/facade/api.hh"
#include "vimo/core/log.hh"
#include "vimo/ids/uuid.hh"
#include "vorn-gui-qt/hub/models/model_hub.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"

VIMO_LOG_COMPONENT("vorn.TransactionModel");

namespace vorn {

namespace {

// Where a transfer is over for its sender: the files are with the
// recipient, or in the service's stored copy, or it ended otherwise.
constexpr std::int32_t outgoing_final_statuses[] = {status::stored,   status::finished,
                                                    status::failed,   status::canceled,
                                                    status::rejected, status::deleted};
// The recipient still has to fetch a stored copy.
constexpr std::int32_t incoming_final_statuses[] = {
    status::finished, status::failed, status::canceled, status::rejected, status::deleted};

template <std::size_t N>
bool in(const std::int32_t (&set)[N], std::int32_t value) {
  return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

// With no time in it, `apply` falls back to the moment of first sight.
engine::PeerTransaction empty_record(std::uint32_t id) {
  return engine::PeerTransaction(id, 0, 0, vimo::UUID(), 0, vimo::UUID(), 0.0, {}, 0, false,
                                 std::string(), engine::DeviceReference{}, std::string());
}

engine::PeerTransaction fetch(ModelHub* hub, std::uint32_t id) {
  engine::PeerTransaction record = empty_record(id);
  // The id is compared as well, so a call that succeeds without filling in the requested record
  // counts as unknown.
  if (!engine::api::succeeded(engine::api::peer_transaction(hub->engine(), id, record)) ||
      record.id != id) {
    VIMO_WARNING("the engine knows no transaction %s", id);
    // Starts afresh, so nothing the call left in the record gets through and the id is the
    // requested one.
    record = empty_record(id);
  }
  return record;
}

}  // namespace

// `record_` starts empty under the same id, which lets `apply` pass its id check and gives it a
// state of 0 to compare with. The `Change` it returns is not needed here, as nobody can be
// connected yet.
TransactionModel::TransactionModel(ModelHub* hub, const engine::PeerTransaction& record)
    : Model(hub, record.id), record_(empty_record(record.id)) {
  VIMO_LOG(3, "made %s", *this);
  apply(record);
}

TransactionModel::TransactionModel(ModelHub* hub, std::uint32_t id)
    : TransactionModel(hub, fetch(hub, id)) {}

TransactionModel::~TransactionModel() = default;

TransactionModel::Change TransactionModel::apply(const engine::PeerTransaction& record) {
  Change change;
  if (record.id != id()) {
    VIMO_WARNING("%s: a record of transaction %s dropped", *this, record.id);
    return change;
  }
  change.applied = true;
  // Compared before `record_` is overwritten; afterwards the two would always be equal. The same
  // holds for the file names on the next line.
  change.status_changed = record.state != record_.state;
  if (record.files != record_.files) file_cache_.clear();
  record_ = record;
  // The cast drops fractions of a second: 1700000000.9 becomes 1700000000. A record without a time
  // leaves a valid `time_` alone, so repeated updates do not move the transfer to now.
  if (record.time > 0)
    time_ = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(record.time), Qt::UTC);
  else if (!time_.isValid())
    time_ = QDateTime::currentDateTimeUtc();
  // Overrides whatever `set_paused` stored since the last record.
  paused_ = record.state == status::paused;
  // Has to follow the assignment of `record_`, which `received_on_this_device` reads. The folder
  // is filled in once and then kept.
  if (received_folder_.isEmpty() && received_on_this_device())
    received_folder_ = hub()->download_directory();
  return change;
}

void TransactionModel::announce_update() { Q_EMIT updated(); }

// While nobody is signed in the own id is the null id; without the first test a record with a null
// sender would look like one's own.
bool TransactionModel::is_sender() const {
  std::uint32_t me = hub()->my_id();
  return me != engine::api::null_id() && record_.sender == me;
}

bool TransactionModel::is_recipient() const {
  std::uint32_t me = hub()->my_id();
  return me != engine::api::null_id() && record_.recipient == me;
}

// The device alone does not decide: the sender must also be the user signed in now.
bool TransactionModel::sent_from_this_device() const {
  return is_sender() && record_.sender_device == hub()->device_id();
}

bool TransactionModel::has_recipient_device() const {
  return !record_.recipient_device.empty() &&
         record_.recipient_device != engine::device_text(vimo::UUID());
}

bool TransactionModel::received_on_this_device() const {
  return is_recipient() && record_.recipient_device == hub()->device_id();
}

bool TransactionModel::concerns_this_device() const {
  return sent_from_this_device() || received_on_this_device();
}

// In a transfer between one's own devices the user is sender and recipient at once; the last test
// keeps the sending device from offering to accept its own files.
bool TransactionModel::acceptable() const {
  return record_.state == status::waiting_acceptance && is_recipient() && !sent_from_this_device();
}

bool TransactionModel::waits_for_person() const { return acceptable() && !has_recipient_device(); }

// The role decides about `stored`: a state of 6 is over for the sender, while a recipient still
// has the files to fetch.
bool TransactionModel::is_final() const {
  return is_sender() ? in(outgoing_final_statuses, record_.state)
                     : in(incoming_final_statuses, record_.state);
}

// Registering (0) and paused (12) transfers count as running too, since neither is in a final
// list.
bool TransactionModel::running() const {
  return !is_final() && record_.state != status::waiting_acceptance;
}

UserModel* TransactionModel::peer() const {
  return &hub()->user(is_sender() ? record_.recipient : record_.sender);
}

// Only a sender gets the address; without one the placeholder's own name is shown.
QString TransactionModel::peer_name() const {
  UserModel* other = peer();
  if (other->is_placeholder() && is_sender()) {
    const QString address = hub()->addressed_to(id());
    if (!address.isEmpty()) return address;
  }
  return other->fullname();
}

float TransactionModel::progress() const {
  return engine::api::transaction_progress(hub()->engine(), id());
}

// An empty cache means "not converted yet", so a record without files goes through the loop on
// each call, at no cost. The reference is to the cache itself, whose content changes when `apply`
// brings other names.
const QVector<QString>& TransactionModel::files() const {
  if (!file_cache_.isEmpty()) return file_cache_;
  // What arrives is named as it lands: a name that showed one thing and
  // saved another would lie about the file.
  const bool arriving = is_recipient() && !sent_from_this_device();
  for (const std::string& name : record_.files) {
    const std::string shown = arriving ? engine::api::received_name(name) : name;
    file_cache_.push_back(from_utf8(shown));
  }
  return file_cache_;
}

// Both iterators belong to the same vector: the first `files` call fills the cache and the second
// returns it unchanged.
QString TransactionModel::file_list_text() const {
  return QStringList(files().begin(), files().end()).join(QLatin1Char('\n'));
}

// Checked again on each call, because a later record may name another device while the stored
// folder stays.
QString TransactionModel::received_folder() const {
  return received_on_this_device() ? received_folder_ : QString();
}

QString TransactionModel::reason() const { return from_utf8(record_.reason); }

QString TransactionModel::refusal() const { return QString::fromStdString(record_.refusal); }

bool TransactionModel::refused() const {
  return status() == status::canceled && !record_.refusal.empty();
}

void TransactionModel::notify_peer_changed() { Q_EMIT peer_changed(); }

void TransactionModel::print(std::ostream& out) const { out << "Transaction(" << record_ << ")"; }

}  // namespace vorn
