#pragma once
// toolkit/animation/: the animated box, the collapsing panel, the animated list and its scroll bar.
//
// A container whose preferred size is the sum of its children's.

#include <QPropertyAnimation>
#include <QWidget>

#include "vimo/core/printable.hh"

namespace vorn {

/// AnimatedBox is a widget that stacks its child widgets vertically at
/// their preferred heights and publishes their total as its own preferred
/// height, capped by a maximum and, when the box is visible and was built
/// with a duration, animated to the new value (`resized` follows).
class AnimatedBox : public QWidget, public vimo::Printable {
  Q_OBJECT
  Q_PROPERTY(int height READ animated_height WRITE set_height NOTIFY height_changed)
  Q_PROPERTY(int width READ animated_width WRITE set_width NOTIFY width_changed)
  Q_PROPERTY(
      int maximum_height READ maximum_height WRITE set_maximum_height NOTIFY maximum_height_changed)
  Q_PROPERTY(
      int maximum_width READ maximum_width WRITE set_maximum_width NOTIFY maximum_width_changed)

 public:
  /// `duration` in milliseconds: 0 changes the height at once.
  explicit AnimatedBox(QWidget* parent = nullptr, int duration = 0);

  int animated_height() const { return box_height; }
  int animated_width() const { return box_width; }
  int maximum_height() const { return box_maximum_height; }
  int maximum_width() const { return box_maximum_width; }
  /// Stores the height, bounded by a positive maximum; an equal value
  /// changes nothing.
  void set_height(int height);
  void set_width(int width);
  /// 0 or less: no bound. The current height is bounded again at the next
  /// `adjust`.
  void set_maximum_height(int height);
  void set_maximum_width(int width);

  /// Recomputes the published size from the children.
  void adjust();

  QSize sizeHint() const override;
  void print(std::ostream& out) const override;

 Q_SIGNALS:
  void height_changed();
  void width_changed();
  void maximum_height_changed();
  void maximum_width_changed();
  /// The height reached its new value.
  void resized();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void childEvent(QChildEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int box_height = 0;
  int box_width = 0;
  int box_maximum_height = 0;
  int box_maximum_width = 0;
  QPropertyAnimation* height_animation;
  QPropertyAnimation* width_animation;
};

}  // namespace vorn
