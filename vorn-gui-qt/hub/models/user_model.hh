#pragma once
// The interface's model of one user.
#include <cstdint>

#include <QDateTime>
#include <QPixmap>
#include <QString>
#include <QVector>

#include "engine/facade/records.hh"
#include "vorn-gui-qt/hub/models/model.hh"

namespace vorn {

/// UserModel is the interface's view of one user (the signed-in user or
/// another person): the engine's record, the avatar decoded lazily from the
/// bytes the hub fetches, the time of the user's last activity the interface
/// saw, and the user's addresses (lower case, without duplicates).
///
/// Interface thread only.
class UserModel : public Model {
  Q_OBJECT

 public:
  /// From the engine's record.
  UserModel(ModelHub* hub, const engine::User& record);
  /// From the engine's record of `id`; a user the engine cannot tell about
  /// (and the null id, which is never asked for) becomes the placeholder
  /// user under the requested id: named by a fixed text, flagged deleted.
  UserModel(ModelHub* hub, std::uint32_t id);
  ~UserModel() override;

  /// Takes the record fields of `record` and keeps what the interface
  /// learned (last-seen time, avatar, addresses). A record of another id is
  /// dropped with a log line and false is returned. Emits `online_changed`
  /// when the presence changed, then `updated`.
  bool refresh(const engine::User& record);

  /// A user the engine could not tell about (yet).
  bool is_placeholder() const { return placeholder_; }
  /// Whether this is the signed-in user.
  bool is_me() const;
  QString fullname() const;
  QString handle() const;
  /// Change the shown texts only; nothing is emitted or sent.
  void set_fullname(const QString& name);
  void set_handle(const QString& handle);
  bool online() const { return record_.online; }
  /// Emits `online_changed` when the value changes.
  void set_online(bool online);
  /// In the engine's list of the account's users.
  bool listed() const { return record_.contact; }
  bool deleted() const { return record_.status_a; }
  bool pending() const { return record_.status_b; }
  void set_deleted(bool deleted) { record_.status_a = deleted; }

  /// The picture: the user's bytes decoded, the default picture while there
  /// are none, a null picture for bytes that do not decode. Decodes only
  /// after `invalidate_avatar`; the first call starts the fetch.
  const QPixmap& avatar();
  bool avatar_outdated() const { return avatar_outdated_; }
  /// New bytes arrived: the next `avatar` decodes them. Emits
  /// `avatar_changed`.
  void invalidate_avatar();

  const QDateTime& last_seen() const { return last_seen_; }
  /// Adds `address` in lower case unless it is there already.
  void add_address(const QString& address);
  const QVector<QString>& addresses() const { return addresses_; }

  const engine::User& record() const { return record_; }
  void print(std::ostream& out) const override;

 Q_SIGNALS:
  void avatar_changed();
  void online_changed();
  /// `refresh` took a new record.
  void updated();

 private:
  friend class State;
  struct Fetched {
    engine::User record;
    bool placeholder;
  };
  static Fetched fetch(ModelHub* hub, std::uint32_t id);
  UserModel(ModelHub* hub, const Fetched& fetched);
  /// Raises the last-seen time to `time` when it is later. The time orders
  /// the hub's container: only the hub changes it, through the container.
  void set_last_seen(const QDateTime& time);

  engine::User record_;
  QPixmap avatar_;
  bool avatar_outdated_ = true;
  QDateTime last_seen_;
  QVector<QString> addresses_;
  bool placeholder_ = false;
};

}  // namespace vorn
