#pragma once
// toolkit/painting/: coloured bases, bars and lines; round, progress, file and device pictures.
//
// The base of flat-coloured panels and list items.
#include <QColor>
#include <QWidget>

#include "vimo/core/printable.hh"

namespace vorn {

/// ColoredWidget is a widget filled with one flat colour. A clickable one
/// shows the pointing hand and a light highlight while the pointer is over
/// it and calls `clicked` when it is clicked. It has no meta-object of its
/// own; derived classes that override the enter and leave handlers call
/// these first.
class ColoredWidget : public QWidget, public vimo::Printable {
 public:
  /// The highlight of a clickable widget under the pointer.
  static const QColor highlight;
  /// The preferred width of items that do not choose their own.
  static constexpr int default_width = 313;

  ColoredWidget(QWidget* parent, const QColor& color, bool clickable);

  const QColor& color() const { return color_; }
  bool clickable() const { return clickable_; }

  /// Width from `preferred_width`, height the current height.
  QSize sizeHint() const override;
  void print(std::ostream& out) const override;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  /// Called when a clickable widget was clicked (pressed and released
  /// inside it with the left button). Does nothing by default.
  virtual void clicked() {}
  virtual int preferred_width() const { return default_width; }

 private:
  void fill(const QColor& color);

  QColor color_;
  bool clickable_;
  bool pressed_ = false;
};

}  // namespace vorn
