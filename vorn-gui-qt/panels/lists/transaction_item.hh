#pragma once
// The row of one transfer in the transaction list.
#include <cstdint>
#include <memory>

#include <QDateTime>
#include <QLabel>
#include <QMovie>
#include <QString>
#include <QTimer>

#include "engine/facade/api.hh"
#include "vorn-gui-qt/toolkit/painting/colored_widget.hh"

class QHBoxLayout;

namespace vorn {

class IconButton;
class ProgressPicture;
class TransactionModel;

/// StatusPicture is what a transfer's state shows: a picture of the
/// bundle (none: empty), whether it plays as an animation, its tool tip.
struct StatusPicture {
  QString picture;
  bool animated = false;
  QString tooltip;
};

/// The status picture of engine state `status` (0 to 13; anything else
/// gets the unknown row). `peer_pending`: the peer has no account yet.
StatusPicture status_picture(std::int32_t status, bool peer_pending);

/// The time text of a row: the time of day for a moment since local
/// midnight of `now`, the date for anything before.
QString time_text(const QDateTime& time, const QDateTime& now, const char* today_format,
                  const char* older_format);

/// TransactionItem shows one transfer between the user and another person
/// (or between the user's devices): the peer's picture with the transfer's
/// progress, the peer's name and presence, the file (or how many), the
/// time, a picture of the state and the buttons that act on it — accept
/// and decline while it waits for this user, cancel while it is not over,
/// pause or resume while it runs on this device. The actions leave as
/// signals with the transaction's id. It follows its model and the peer's
/// model, and reads the progress once a second while the transfer runs (on
/// one ticker shared by every running row; idle rows hold no timer).
///
/// The model must outlive the item. Interface thread only.
class TransactionItem : public ColoredWidget {
  Q_OBJECT
  Q_PROPERTY(float progress READ progress WRITE set_progress)

 public:
  static constexpr int progress_interval_ms = 1000;
  static constexpr int name_width = 150;
  /// The row's margins: everything it shows keeps inside them.
  static constexpr int margin_left = 8;
  static constexpr int margin_top = 8;
  static constexpr int margin_right = 13;
  static constexpr int margin_bottom = 8;
  /// The side of the state's picture (still or animated).
  static constexpr int status_side = 16;
  /// The interface events that follow an action.
  static constexpr int accept_event = 8;
  static constexpr int cancel_event = 9;
  static constexpr int reject_event = 10;

  explicit TransactionItem(TransactionModel* model);
  ~TransactionItem() override;

  TransactionModel* model() const { return transaction; }
  float progress() const;
  QLabel* name_label() const { return name; }
  QLabel* presence_icon() const { return presence; }
  QLabel* files_label() const { return files; }
  QLabel* time_label() const { return time; }
  QLabel* status_label() const { return status; }
  QWidget* acceptance_box() const { return acceptance; }
  QWidget* status_column() const { return column; }
  IconButton* accept_button() const { return accept_icon; }
  IconButton* reject_button() const { return reject_icon; }
  IconButton* pause_button() const { return pause_icon; }
  IconButton* cancel_button() const { return cancel_icon; }
  ProgressPicture* avatar() const { return picture; }
  /// Whether the progress is being read (the transfer runs).
  bool polling() const { return progress_timer != nullptr; }
  /// The ticker the progress is read on (null while it is not read).
  const QTimer* progress_ticker() const { return progress_timer.get(); }
  /// The state picture shown now.
  const StatusPicture& shown_status() const { return shown; }

  QSize sizeHint() const override;
  void print(std::ostream& out) const override;

 Q_SIGNALS:
  void progress_changed(float progress);
  void accept_requested(std::uint32_t id);
  void reject_requested(std::uint32_t id);
  void cancel_requested(std::uint32_t id);
  void pause_toggle_requested(std::uint32_t id);
  void usage_event(int code, const engine::api::Properties& properties);
  void open_files_requested(std::uint32_t id);

 public Q_SLOTS:
  void set_progress(float progress);
  void update_status();
  void accept();
  void reject();
  void cancel();
  void toggle_pause();
  /// Writes the share `done` (0 to 1) into the state's tip and the arc's.
  void show_share(float done);
  /// Accepted, under way or paused: the states whose share done is told.
  bool moving() const;
  /// "Failed: REASON" for a failed transfer whose reason is known, why the
  /// recipient's device refused the files for one it refused ("Not
  /// received: WHY" on the recipient's side, "Refused by the other side:
  /// WHY" on the sender's), as plain text; empty otherwise.
  QString failure_text() const;
  void poll_progress();
  void update_time();
  void update_avatar();
  void update_status_picture();
  void update_presence();
  void peer_changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void connect_peer();
  QString files_text() const;
  /// The names, one a line, and the size once known.
  QString files_tip() const;
  /// Brings the files' text and tip up to date.
  void show_files();
  /// A finished transfer's picture and words: which way it went, and for
  /// one received here, in which folder.
  StatusPicture finished_picture() const;
  /// What the state's picture says: the failure with its reason, or the
  /// state's words.
  QString state_text() const;

  TransactionModel* transaction;
  ProgressPicture* picture;
  QLabel* name;
  QLabel* presence;
  QHBoxLayout* layout;
  QLabel* files;
  IconButton* accept_icon;
  IconButton* reject_icon;
  QWidget* acceptance;
  IconButton* pause_icon;
  IconButton* cancel_icon;
  QLabel* time;
  QLabel* status;
  QWidget* column;
  /// The list's one-second ticker while the progress is read.
  std::shared_ptr<QTimer> progress_timer;
  QMetaObject::Connection progress_tick;
  std::shared_ptr<QMovie> movie;
  QMetaObject::Connection progress_link;
  QMetaObject::Connection peer_avatar_link;
  QMetaObject::Connection peer_presence_link;
  QMetaObject::Connection peer_name_link;
  StatusPicture shown;
};

}  // namespace vorn
