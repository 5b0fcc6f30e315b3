#pragma once
// The red header bar of the panels.
#include <QHBoxLayout>
#include <QWidget>

namespace vorn {

/// GradientBar is the red bar at the top of a panel: a vertical gradient
/// with a light line under its top edge and a horizontal layout for what it
/// shows (margins 12, 10, 12, 5). It is 32 pixels high and as wide as it is
/// made; the main panel's header and the send bar derive from it and fill
/// `bar_layout`.
class GradientBar : public QWidget {
 public:
  static constexpr int height_hint = 32;
  static const QColor top_color;
  static const QColor bottom_color;
  static const QColor line_color;

  explicit GradientBar(QWidget* parent = nullptr);

  QHBoxLayout* bar_layout() const { return layout_; }
  /// The current width and a height of 32.
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QHBoxLayout* layout_;
};

}  // namespace vorn
