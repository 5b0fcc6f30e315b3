#pragma once
// The base of every notification window.

#include <QColor>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace vorn {

/// Popup is a small frameless window that never takes the keyboard focus,
/// closes itself when its time is up or when it is clicked, holds while
/// the pointer rests on it, and deletes itself once hidden (or closed
/// before it showed). Its time counts from its first show, and the pointer
/// passing over it takes none of it away: when the pointer leaves, the
/// countdown goes on with what was left (a second at least). Show popups
/// through `NotificationStack::add`, which places them.
///
/// Subclasses fill the picture label (`picture()`) and lay out the rest;
/// a light strip is painted behind the picture column.
class Popup : public QWidget {
  Q_OBJECT

 public:
  static constexpr int popup_width = 360;
  /// How long a popup stays at least after the pointer left it.
  static constexpr int after_leave_ms = 1000;
  /// The strip behind the picture reaches this far past the picture, the
  /// line that ends it a little further.
  static constexpr int strip_extra = 22;
  static constexpr int line_offset = 24;
  static const QColor window_color;
  static const QColor strip_color;

  /// The countdown starts when the popup first shows.
  explicit Popup(int timeout_ms, QWidget* parent = nullptr);

  int timeout() const { return timeout_ms; }
  /// Whether the countdown runs (it stops while the pointer is over it).
  bool counting_down() const { return timer->isActive(); }
  int remaining_ms() const { return timer->remainingTime(); }
  /// Whether the pointer rests on the popup now.
  bool pointer_resting() const { return resting; }

 Q_SIGNALS:
  /// The popup's own area was clicked; the popup closes.
  void clicked();
  /// The pointer left the popup after resting on it.
  void pointer_left();

 protected:
  QLabel* picture() const { return picture_label; }

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int timeout_ms;
  QTimer* timer;
  QLabel* picture_label;
  bool resting = false;
  bool started = false;
  /// The time left when the pointer came to rest on the popup.
  int held_ms = 0;
};

}  // namespace vorn
