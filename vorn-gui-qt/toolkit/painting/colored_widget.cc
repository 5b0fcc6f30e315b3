/*
 * Paints a flat colour through the palette's Window brush and turns a left press and a release
 * inside the widget into one `clicked` call. Hovering only swaps the brush; `color_` keeps the
 * resting colour that leaving restores.
 */
#include "vorn-gui-qt/toolkit/painting/colored_widget.hh"

#include <ostream>

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPalette>

namespace vorn {

const QColor ColoredWidget::highlight(245, 254, 255);

ColoredWidget::ColoredWidget(QWidget* parent, const QColor& color, bool clickable)
    : QWidget(parent), color_(color), clickable_(clickable) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAutoFillBackground(true);
  fill(color_);
}

void ColoredWidget::fill(const QColor& color) {
  QPalette palette = this->palette();
  palette.setBrush(QPalette::All, QPalette::Window, QBrush(color, Qt::SolidPattern));
  setPalette(palette);
}

QSize ColoredWidget::sizeHint() const { return QSize(preferred_width(), height()); }

void ColoredWidget::print(std::ostream& out) const { out << "Coloured"; }

void ColoredWidget::enterEvent(QEnterEvent* event) {
  if (clickable_) {
    setCursor(Qt::PointingHandCursor);
    fill(highlight);
  }
  QWidget::enterEvent(event);
}

void ColoredWidget::leaveEvent(QEvent* event) {
  if (clickable_) {
    setCursor(Qt::ArrowCursor);
    fill(color_);
  }
  QWidget::leaveEvent(event);
}

void ColoredWidget::mousePressEvent(QMouseEvent* event) {
  // Assigned on each press, so pressing another button while the left one is held cancels the
  // click.
  pressed_ = clickable_ && event->button() == Qt::LeftButton;
  QWidget::mousePressEvent(event);
}

void ColoredWidget::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QWidget::mouseReleaseEvent(event);
  // Runs last, after the base handler and with `pressed_` already cleared, so no member is touched
  // once an override has run.
  if (click) clicked();
}

}  // namespace vorn
