#include "vorn-gui-qt/toolkit/painting/separator_line.hh"

#include <QPainter>

namespace vorn {

const QColor SeparatorLine::line_color(229, 229, 229);

SeparatorLine::SeparatorLine(QWidget* parent, int margin) : QFrame(parent), margin_(margin) {
  setFrameShape(QFrame::HLine);
  setFixedHeight(2);
  setMinimumWidth(7);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SeparatorLine::sizeHint() const { return QSize(0, 2); }

void SeparatorLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(line_color);
  painter.drawLine(margin_, 0, width() - margin_, 0);
  painter.setPen(Qt::white);
  painter.drawLine(margin_, 1, width(), 1);
}

}  // namespace vorn
