#pragma once
// The stack of notification popups at the top right of the screen.

#include <functional>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QWidget>

namespace vorn {

class MessagePopup;
class Popup;

/// NotificationStack is the one process-wide manager of notification
/// popups: it shows them at the top right of the primary screen's
/// available area, one under the other, at most three at a time, forgets
/// them when they are destroyed and relays their clicks. Every popup shows
/// its whole time unless the person acts on it: one that finds three shown
/// waits (not counting down, no window yet) until one of them goes, and
/// the waiting ones show in the order they came; of more than
/// `default_max_waiting` waiting, the oldest is dropped unseen.
///
/// A popup that would cover the area the stack keeps clear of (the tray
/// icon, where the tray lies over the available area) goes below it, and
/// the ones after it follow. While the pointer rests on one of them, none
/// moves (a button never slides away from under the pointer): a popup that
/// comes meanwhile goes under the lowest, and the stack closes up once the
/// pointer has left them all (moving from one to another, as to a button
/// of the one below, moves none).
///
///     NotificationStack::instance()->show_message(tr("Link copied"), text, 5000);
///
/// The stack never owns a popup: popups delete themselves when hidden.
class NotificationStack : public QObject {
  Q_OBJECT

 public:
  static constexpr int default_max_visible = 3;
  /// The most popups that wait for room; a burst beyond them drops its
  /// oldest, so it never piles up.
  static constexpr int default_max_waiting = 20;
  /// Between the screen edges and a popup, and between two popups.
  static constexpr int default_spacing = 15;
  static constexpr int default_timeout_ms = 1500;

  /// The single stack, made on the first call (only once the QApplication
  /// exists) and gone with the application.
  static NotificationStack* instance();

  NotificationStack(int max_visible, int spacing, QObject* parent = nullptr);
  /// The popups still listed go with the stack (at the latest when the Qt
  /// application ends): none outlives it.
  ~NotificationStack() override;

  /// Every added popup not yet destroyed, oldest first: shown, waiting to
  /// show, or closed and about to go.
  const QList<Popup*>& popups() const { return stack; }
  /// Whether `popup` waits for room to show.
  bool waiting(const Popup* popup) const;
  /// Whether `popup` shows now or waits to (not closed).
  bool pending(const Popup* popup) const;
  /// The popups keep clear of the rectangle (global coordinates) that
  /// `area` gives at each placing, while `owner` lives; an empty or invalid
  /// rectangle asks for nothing. One area at a time: the last call holds.
  void keep_clear_of(QObject* owner, std::function<QRect()> area);
  /// The rectangle kept clear now (empty when there is none).
  QRect kept_clear() const;
  /// A popup that would cover the rectangle `area` gives (global
  /// coordinates; an open window such as the tray panel) goes to its left
  /// instead, while `owner` lives; an empty rectangle asks for nothing. One
  /// area at a time: the last call holds. An owner that is a widget is
  /// followed: the popups are placed again whenever it shows, hides, moves
  /// or changes size; any other owner calls relayout() when its area
  /// changes.
  void keep_beside(QObject* owner, std::function<QRect()> area);
  /// The area (kept clear of or beside) that `owner` asked for goes now:
  /// the stack never calls it again. An owner calls it from its own
  /// destructor, before its bases' destructors hide it and send the events
  /// the stack follows. Does nothing without a stack.
  static void forget_owner(const QObject* owner);
  /// Whose area the popups go beside now (null for none).
  const QObject* beside_owner() const { return beside.owner.data(); }

 Q_SIGNALS:
  /// One of the popups was clicked.
  void popup_clicked();

 public Q_SLOTS:
  /// Shows a message popup with the application's picture; an empty title
  /// gives none.
  MessagePopup* show_message(const QString& title, const QString& text,
                             int timeout_ms = default_timeout_ms);
  /// Shows the popup at the bottom of the stack, or once there is room. A
  /// popup added twice is listed twice.
  void add(Popup* popup);
  /// Places every popup; while the pointer rests on one, only those not
  /// placed yet.
  void relayout();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private Q_SLOTS:
  void forget(QObject* popup);
  /// The pointer left a popup: the stack closes up unless it went onto
  /// another shown one.
  void pointer_left();

 private:
  /// Shows the oldest waiting popups while fewer than `max_visible` show.
  void show_waiting();

  int max_visible;
  int spacing;
  QList<Popup*> stack;
  /// The listed popups placed at least once.
  QSet<const QObject*> placed;
  /// The listed popups that wait for room, never shown yet.
  QSet<const QObject*> queued;
  /// A rectangle the popups keep off while its owner lives.
  struct KeptArea {
    QPointer<QObject> owner;
    std::function<QRect()> area;
    void set(QObject* new_owner, std::function<QRect()> new_area);
    void reset() { set(nullptr, {}); }
    /// The rectangle now; empty when there is none or its owner is gone.
    QRect now() const;
  };
  KeptArea clear;   // the popups go below it
  KeptArea beside;  // the popups go to its left
};

}  // namespace vorn
