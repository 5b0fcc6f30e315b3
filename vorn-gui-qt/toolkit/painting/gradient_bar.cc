/*
 * Paints a vertical gradient with a light line near its top, behind whatever is put in the bar's
 * layout.
 */
#include "vorn-gui-qt/toolkit/painting/gradient_bar.hh"

#include <QLinearGradient>
#include <QPainter>

namespace vorn {

const QColor GradientBar::top_color(243, 99, 95);
const QColor GradientBar::bottom_color(227, 89, 85);
const QColor GradientBar::line_color(245, 140, 130);

GradientBar::GradientBar(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
  setContentsMargins(0, 0, 0, 0);
  layout_->setContentsMargins(12, 10, 12, 5);
  setMinimumHeight(13);
  // Ignored makes a layout disregard the hint's width, which is merely the current one, and hand
  // out whatever room there is.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize GradientBar::sizeHint() const { return QSize(width(), height_hint); }

void GradientBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Built anew on each paint because its end point follows the current height.
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, top_color);
  gradient.setColorAt(1, bottom_color);
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawRect(0, 0, width() - 1, height() - 1);
  painter.setPen(line_color);
  painter.drawLine(0, 1, width(), 1);
}

}  // namespace vorn
