#pragma once
// The interface's model of one transfer between people or devices.
#include <cstdint>

#include <QDateTime>
#include <QString>
#include <QVector>

#include "engine/facade/records.hh"
#include "vorn-gui-qt/hub/models/model.hh"

namespace vorn {

class UserModel;

/// TransactionModel is the interface's view of one transaction between
/// people (or between the user's own devices): the engine's latest record
/// and what the lists ask of it — who sent it, whether it concerns this
/// device, waits for the user, runs or is over, its progress, its names and
/// its time.
///
/// Interface thread only.
class TransactionModel : public Model {
  Q_OBJECT

 public:
  /// What `apply` changed.
  struct Change {
    /// The record was taken (false: it carried another id).
    bool applied = false;
    bool status_changed = false;
  };

  TransactionModel(ModelHub* hub, const engine::PeerTransaction& record);
  /// From the engine's record of `id` (not the null id); an id the engine
  /// does not know gives an empty record under that id.
  TransactionModel(ModelHub* hub, std::uint32_t id);
  ~TransactionModel() override;

  /// Takes `record`: its fields, the time and the pause flag; emits
  /// nothing. A record of another id is dropped with a log line. The time
  /// orders the hub's container, so the hub calls this through it and
  /// announces the change afterwards (`announce_update`).
  Change apply(const engine::PeerTransaction& record);
  /// Emits `updated`.
  void announce_update();

  std::int32_t status() const { return record_.state; }
  const engine::PeerTransaction& record() const { return record_; }

  bool is_sender() const;
  bool is_recipient() const;
  bool sent_from_this_device() const;
  /// Whether the record names the device that takes it (the engine writes a
  /// fixed text for none).
  bool has_recipient_device() const;
  bool received_on_this_device() const;
  bool concerns_this_device() const;
  /// Waits for this user's acceptance on this device.
  bool acceptable() const;
  /// Acceptable, and no device has taken it yet (one's own device that a
  /// send names accepts by itself): the person is asked, in a popup.
  bool waits_for_person() const;
  /// Over, as the sender or the recipient sees it.
  bool is_final() const;
  /// Neither over nor waiting for acceptance.
  bool running() const;

  /// The other party: the recipient for the sender, else the sender (the
  /// user himself between his own devices). Owned by the hub.
  UserModel* peer() const;
  /// The other party's name as a row shows it: the peer's full name, or
  /// for a send from here to someone the engine does not know yet, the
  /// address it went to.
  QString peer_name() const;
  /// The engine's progress of the transfer, 0 to 1.
  float progress() const;
  /// The names as shown, converted on the first call that finds any: the
  /// sender's names, and for a transfer that comes to the person's devices
  /// the names its files get on the disk there (engine::api::received_name).
  const QVector<QString>& files() const;
  /// The names, one per line.
  QString file_list_text() const;
  /// Where its files are, received on this device: the download folder
  /// in use when the hub first saw it come here (kept when the folder
  /// changes afterwards); empty for one not received here.
  QString received_folder() const;
  /// Why it failed or ended, in the engine's words; empty until known.
  /// Outside text: show it as plain text.
  QString reason() const;
  /// Why the recipient's device refused the files, in the engine's words
  /// (this device's, naming its folder, or what the other side lacked);
  /// empty when none did. Outside text: show it as plain text.
  QString refusal() const;
  /// Ended because the recipient's device refused the files.
  bool refused() const;
  /// The transaction's time; the time it was first seen when the record
  /// has none.
  const QDateTime& time() const { return time_; }
  bool paused() const { return paused_; }

  /// Emits `peer_changed`.
  void notify_peer_changed();

  bool operator==(const TransactionModel& other) const { return id() == other.id(); }
  bool operator<(const TransactionModel& other) const { return id() < other.id(); }
  void print(std::ostream& out) const override;

 Q_SIGNALS:
  void updated();
  void peer_changed();

 private:
  friend class State;
  /// The engine's answer to a pause toggle.
  void set_paused(bool paused) { paused_ = paused; }

  engine::PeerTransaction record_;
  mutable QVector<QString> file_cache_;
  QString received_folder_;
  QDateTime time_;
  bool paused_ = false;
};

}  // namespace vorn
