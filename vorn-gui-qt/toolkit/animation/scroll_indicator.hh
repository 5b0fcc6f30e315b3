#pragma once
// The overlay scroll bar of the animated list.

#include <QPropertyAnimation>
#include <QWidget>

class QWheelEvent;

namespace vorn {

/// ScrollIndicator is both the scroll model of a list and its drawing: a
/// thin rounded bar over the list's right edge whose `value` the list
/// follows as its offset. Scrolling animates the value; the bar fades out
/// when idle and shows again on every scroll.
class ScrollIndicator : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int minimum READ minimum WRITE set_minimum)
  Q_PROPERTY(int maximum READ maximum WRITE set_maximum)
  Q_PROPERTY(int page READ page WRITE set_page)
  Q_PROPERTY(int shown_minimum READ shown_minimum WRITE set_shown_minimum)
  Q_PROPERTY(int shown_maximum READ shown_maximum WRITE set_shown_maximum)
  Q_PROPERTY(int shown_page READ shown_page WRITE set_shown_page)
  Q_PROPERTY(int value READ value WRITE set_value NOTIFY value_changed)
  Q_PROPERTY(float opacity READ opacity WRITE set_opacity)

 public:
  static constexpr int bar_width = 7;
  static constexpr int preferred_height = 40;
  static constexpr int corner_radius = 3;
  /// How long a wheel scroll and the shown ranges take to move.
  static constexpr int scroll_ms = 600;
  static constexpr int range_ms = 200;
  static constexpr int rescale_ms = 50;
  static constexpr int fade_ms = 1250;
  /// One notch of a wheel.
  static constexpr int wheel_step = 120;
  static constexpr float initial_opacity = 0.6f;
  static constexpr float active_opacity = 0.5f;
  /// What the bar settles at when idle: faint, still there.
  static constexpr float idle_opacity = 0.15f;

  explicit ScrollIndicator(QWidget* parent = nullptr);

  int minimum() const { return range_minimum; }
  int maximum() const { return range_maximum; }
  int page() const { return range_page; }
  int shown_minimum() const { return drawn_minimum; }
  int shown_maximum() const { return drawn_maximum; }
  int shown_page() const { return drawn_page; }
  int value() const { return position; }
  float opacity() const { return bar_opacity; }
  /// Where the scroll animation heads.
  int target() const { return scroll_target; }

  void set_minimum(int minimum);
  /// A smaller maximum rescales the target in proportion.
  void set_maximum(int maximum);
  void set_page(int page);
  void set_shown_minimum(int minimum);
  void set_shown_maximum(int maximum);
  void set_shown_page(int page);
  void set_value(int value);
  void set_opacity(float opacity);

  /// Animates the value to `target`, clamped to [0, maximum].
  void scroll_to(int target, int duration_ms);
  /// Scrolls up by `delta` pixels (down for a negative one), kept within
  /// the content.
  void scroll_by(int delta);
  /// Adds a wheel turn; every full notch scrolls.
  void wheel(QWheelEvent* event);

  QSize sizeHint() const override;

 Q_SIGNALS:
  void value_changed(int value);

 private Q_SLOTS:
  void fade();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void animate_shown(const char* property, int to);

  int range_minimum = 0;
  int range_maximum = 1;
  int range_page = 1;
  int drawn_minimum = 0;
  int drawn_maximum = 1;
  int drawn_page = 1;
  int position = 0;
  float bar_opacity = initial_opacity;
  int scroll_target = 0;
  int wheel_delta = 0;
  QPropertyAnimation* value_animation;
  QPropertyAnimation* fade_animation;
};

}  // namespace vorn
