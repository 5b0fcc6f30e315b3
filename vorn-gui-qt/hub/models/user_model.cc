/*
 * Holds one user's engine record together with what the interface learned besides: avatar, last
 * activity and addresses. A user built from an id goes through `fetch`, which puts a placeholder
 * in when the engine has no answer; the first accepted `refresh` turns it into an ordinary user.
 * The picture is decoded on demand: `invalidate_avatar` marks it outdated and signals, and the
 * next `avatar` call does the work.
 */
#include "vorn-gui-qt/hub/models/user_model.hh"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

#include "engine/facade/api.hh"
#include "engine/facade/profile.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/models/model_hub.hh"
#include "vorn-gui-qt/hub/texts.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"

VIMO_LOG_COMPONENT("vorn.UserModel");

namespace vorn {

namespace {

// The placeholder of a user the engine cannot tell about, under `id`.
engine::User placeholder(std::uint32_t id) {
  // The same text serves as name and detail, so `fullname` and `handle` both have something to
  // show.
  std::string name =
      QCoreApplication::translate(hub_texts::context, hub_texts::unknown_user).toStdString();
  engine::User record;
  record.id = id;
  record.name = name;
  record.detail = name;
  record.status_a = true;
  return record;
}

}  // namespace

UserModel::Fetched UserModel::fetch(ModelHub* hub, std::uint32_t id) {
  engine::User record;
  // The order matters: the null id stops the condition before the engine is asked, and the
  // record's id is read only after a successful call.
  if (id != engine::api::null_id() &&
      engine::api::succeeded(engine::api::user(hub->engine(), id, record)) && record.id == id)
    return {record, false};
  VIMO_WARNING("the engine knows no user %s: shown as a placeholder", id);
  return {placeholder(id), true};
}

// The last activity starts at the epoch, a valid time that any later one replaces in
// `set_last_seen`.
UserModel::UserModel(ModelHub* hub, const engine::User& record)
    : Model(hub, record.id),
      record_(record),
      last_seen_(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)) {
  // Only the signed-in user gets an address here. The null test keeps a user with the null id from
  // matching while nobody is signed in.
  if (record.id != engine::api::null_id() && record.id == hub->my_id())
    add_address(from_utf8(engine::api::self_record(hub->engine())));
  VIMO_LOG(3, "made %s", *this);
}

UserModel::UserModel(ModelHub* hub, std::uint32_t id) : UserModel(hub, fetch(hub, id)) {}

// The flag is set after the delegated constructor, which knows only the record and leaves it
// false.
UserModel::UserModel(ModelHub* hub, const Fetched& fetched) : UserModel(hub, fetched.record) {
  placeholder_ = fetched.placeholder;
}

UserModel::~UserModel() = default;

bool UserModel::refresh(const engine::User& record) {
  if (record.id != id()) {
    VIMO_WARNING("%s: a record of user %s dropped", *this, record.id);
    return false;
  }
  // Read before the record is replaced. The signals come last, so their receivers already see the
  // new record and a cleared placeholder flag.
  bool presence = record.online != record_.online;
  record_ = record;
  placeholder_ = false;
  VIMO_LOG(3, "refreshed %s", *this);
  if (presence) Q_EMIT online_changed();
  Q_EMIT updated();
  return true;
}

bool UserModel::is_me() const { return id() != engine::api::null_id() && id() == hub()->my_id(); }

QString UserModel::fullname() const { return from_utf8(record_.name); }

QString UserModel::handle() const { return from_utf8(record_.detail); }

void UserModel::set_fullname(const QString& name) { record_.name = name.toStdString(); }

void UserModel::set_handle(const QString& handle) { record_.detail = handle.toStdString(); }

// Emits `online_changed` alone; `updated` is left to `refresh`.
void UserModel::set_online(bool online) {
  if (online == record_.online) return;
  record_.online = online;
  Q_EMIT online_changed();
}

const QPixmap& UserModel::avatar() {
  if (!avatar_outdated_) return avatar_;
  const QByteArray& bytes = hub()->avatar_bytes(id());
  if (bytes.isEmpty()) {
    avatar_ = hub()->default_avatar();
  } else {
    // `QBuffer` wants a byte array it may write to, hence the copy; Qt shares the data, so no
    // bytes are duplicated for reading.
    QByteArray copy = bytes;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    // The buffer has no file name to tell the format by, so the bytes themselves decide.
    reader.setDecideFormatFromContent(true);
    avatar_ = QPixmap::fromImage(reader.read());
    if (avatar_.isNull())
      VIMO_WARNING("%s: the picture's %s bytes do not decode: %s", *this, bytes.size(),
                   reader.errorString().toStdString());
  }
  // Cleared for the default picture and for a failed decode as well: neither is tried again until
  // `invalidate_avatar`.
  avatar_outdated_ = false;
  return avatar_;
}

void UserModel::invalidate_avatar() {
  avatar_outdated_ = true;
  Q_EMIT avatar_changed();
}

void UserModel::set_last_seen(const QDateTime& time) {
  if (last_seen_ < time) last_seen_ = time;
}

// Lower case is applied before the search, so "Ann@X" and "ann@x" are kept once.
void UserModel::add_address(const QString& address) {
  // Addresses stay out of the log: problem reports carry it.
  VIMO_LOG(3, "%s: an address added", *this);
  QString lower = address.toLower();
  if (addresses_.contains(lower)) return;
  addresses_.push_back(lower);
}

void UserModel::print(std::ostream& out) const {
  out << "User(" << id() << ": " << record_.name << " " << record_.detail;
  // Prints the number of addresses, not the addresses, because this text goes to the log.
  if (!addresses_.isEmpty()) out << "; " << addresses_.size() << " addresses";
  out << ")";
}

}  // namespace vorn
