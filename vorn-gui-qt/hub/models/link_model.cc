/*
 * Keeps the latest engine record of a link and turns each new one into signals in two steps: apply
 * stores the record and returns a Change, then announce emits what that Change names. A guessed
 * deletion sets a flag that holds the deleted status over later engine records until the engine
 * confirms it or cancel_deletion is called. The address is worked out on demand from the record
 * and the hub's account values, so it follows changes of either.
 */
#include "vorn-gui-qt/hub/models/link_model.hh"

#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

#include "engine/facade/api.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/models/account_values.hh"
#include "vorn-gui-qt/hub/models/model_hub.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/hub/texts.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"

VIMO_LOG_COMPONENT("vorn.LinkModel");

namespace vorn {

namespace {

constexpr std::int32_t failure_statuses[] = {status::failed, status::canceled,
                                             status::quota_exceeded};
// Shareable: the files are uploaded.
constexpr std::int32_t ready_statuses[] = {status::stored, status::finished};

template <std::size_t N>
bool in(const std::int32_t (&set)[N], std::int32_t value) {
  return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

engine::LinkTransaction empty_record(std::uint32_t id) {
  std::string title;
  return engine::LinkTransaction(id, title, 0.0, boost::none, boost::none, 0, 0, 0, vimo::UUID(),
                                 std::string(), std::string(), false);
}

engine::LinkTransaction fetch(ModelHub* hub, std::uint32_t id) {
  engine::LinkTransaction record = empty_record(id);
  if (!engine::api::succeeded(engine::api::link_transaction(hub->engine(), id, record)) ||
      record.id != id) {
    VIMO_WARNING("the engine knows no link %s", id);
    // Discards whatever the call wrote and keeps the id asked for, since the constructor takes the
    // model's fixed id from this record.
    record = empty_record(id);
  }
  return record;
}

QDateTime creation_time(double seconds) {
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::UTC);
}

// A host name, an IPv4 or bracketed IPv6 address, with an optional port.
bool is_host(const std::string& text) {
  static const QRegularExpression pattern(QStringLiteral(
      "^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?)(:[0-9]{1,5})?$"));
  return pattern.match(from_utf8(text)).hasMatch();
}

// Exactly the two text conversions of host and key, and no other `%`.
bool is_link_template(const std::string& text) {
  std::size_t conversions = 0, percents = std::count(text.begin(), text.end(), '%');
  for (std::size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + 2))
    ++conversions;
  return conversions == 2 && percents == 2;
}

bool is_web_address(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

}  // namespace

LinkModel::LinkModel(ModelHub* hub, const engine::LinkTransaction& record)
    : Model(hub, record.id), record_(record), created_(creation_time(record.time)) {
  VIMO_LOG(3, "made %s", *this);
}

LinkModel::LinkModel(ModelHub* hub, std::uint32_t id) : LinkModel(hub, fetch(hub, id)) {}

LinkModel::~LinkModel() = default;

// This can change created_, the by_time key of LinkContainer, so for a link in that container it
// must run inside the container's modify, which puts the index back in order.
LinkModel::Change LinkModel::apply(const engine::LinkTransaction& record, Origin origin) {
  Change change;
  if (record.id != id()) {
    VIMO_WARNING("%s: a record of link %s dropped", *this, record.id);
    return change;
  }
  VIMO_LOG(2, "%s changes", *this);
  change.applied = true;
  engine::LinkTransaction old = record_;
  record_ = record;
  created_ = creation_time(record.time);
  VIMO_LOG(3, "%s: %s -> %s", *this, old, record);
  // A guess reports a status change at most: the deleted, ready and counter signals wait for the
  // engine's own record.
  if (origin == Origin::guess) {
    if (record.state == status::deleted) deletion_requested_ = true;
    change.status_changed = old.state != record.state;
    return change;
  }
  if (deletion_requested_) {
    if (record.state == status::deleted) {
      deletion_requested_ = false;
      change.deleted = true;
    } else {
      // The record's other fields are taken, but its status is overridden so that a late engine
      // update does not bring the link back into view.
      record_.state = status::deleted;
    }
    return change;
  }
  if (old.state == status::deleted) return change;
  if (old.state != record.state) {
    change.status_changed = true;
    change.deleted = record.state == status::deleted;
  }
  // Only the step into the ready set counts: transferring to stored sets it, stored to finished
  // does not. The device check leaves out links made on the user's other devices.
  change.ready_here = !in(ready_statuses, old.state) && in(ready_statuses, record.state) &&
                      record.device == hub()->device_id();
  change.counter_changed = old.count != record.count;
  return change;
}

void LinkModel::announce(const Change& change) {
  if (change.status_changed) Q_EMIT status_changed();
  if (change.deleted) Q_EMIT deleted();
  if (change.ready_here) {
    QUrl address = url();
    // The flag is set only once there is an address, so a link that becomes ready without one can
    // still be copied on a later ready change. The signal below goes out in both cases.
    if (!address_copied_ && !address.isEmpty()) {
      address_copied_ = true;
      if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(address.toString());
      VIMO_LOG(2, "%s: its address is on the clipboard", *this);
    }
    Q_EMIT ready_here(id());
  }
  if (change.counter_changed) Q_EMIT counter_changed();
}

QString LinkModel::name() const { return from_utf8(record_.title); }

bool LinkModel::is_deleted() const { return record_.state == status::deleted; }

bool LinkModel::has_failed() const { return in(failure_statuses, record_.state) || is_deleted(); }

bool LinkModel::is_done() const { return has_failed() || record_.state == status::finished; }

// Asks the engine only while transferring. Failed and deleted links count as done and give 1,
// while a stored link that is not yet finished gives 0.
float LinkModel::progress() const {
  VIMO_LOG(3, "%s: progress", *this);
  if (record_.state == status::transferring) {
    VIMO_LOG(3, "%s: asking the engine", *this);
    return engine::api::transaction_progress(hub()->engine(), id());
  }
  return is_done() ? 1.0f : 0.0f;
}

QString LinkModel::device_id() const { return from_utf8(record_.device); }

QUrl LinkModel::url(bool with_owner_suffix) const {
  QUrl address = public_url();
  if (!with_owner_suffix || address.isEmpty()) return address;
  VIMO_LOG(3, "%s: the owner's address", *this);
  return hub()->owner_address(address);
}

QUrl LinkModel::public_url() const {
  // The record's label is the link's key; its note, the share address, is
  // there once the link can be shared, and wins when it is a whole address.
  if (!record_.note || !record_.label) return QUrl();
  QUrl whole(from_utf8(*record_.note), QUrl::StrictMode);
  if (is_web_address(whole)) return whole;
  const AccountValues& account = hub()->account();
  std::string host = account.link_host.get();
  // An empty host just means the account has sent none, so the default is taken silently; only a
  // malformed one is logged.
  if (!is_host(host)) {
    if (!host.empty()) VIMO_WARNING("%s: the account's link host is no host name", *this);
    host = hub_texts::default_link_host;
  }
  std::string pattern = account.link_template.get();
  if (!is_link_template(pattern)) {
    if (!pattern.empty())
      VIMO_WARNING("%s: the account's link template is not two %%s: the built-in one is used",
                   *this);
    pattern = hub_texts::default_link_template;
  }
  // Encoding keeps the key within its place in the address: "a/b" becomes "a%2Fb". It is passed as
  // an argument, so its percent signs are not read as conversions.
  QByteArray key = QUrl::toPercentEncoding(from_utf8(*record_.label));
  QUrl address(QString::fromStdString(vimo::format_string(pattern, host, key.toStdString())),
               QUrl::StrictMode);
  VIMO_LOG(3, "%s: address %s", *this, address.toString().toStdString());
  // The template's scheme has not been checked until here; a result that is not http or https is
  // given up as empty.
  return is_web_address(address) ? address : QUrl();
}

void LinkModel::print(std::ostream& out) const {
  const char* name = engine::api::transaction_state_name(record_.state);
  out << "Link(" << id() << ": " << name << ")";
}

}  // namespace vorn
