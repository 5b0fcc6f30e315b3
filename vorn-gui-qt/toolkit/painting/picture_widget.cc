/*
 * Draws a stored pixmap at the widget's origin and derives the size hint from it.
 */
#include "vorn-gui-qt/toolkit/painting/picture_widget.hh"

#include <QPainter>

namespace vorn {

PictureWidget::PictureWidget(const QPixmap& picture, QWidget* parent)
    : QWidget(parent), picture_(picture) {}

void PictureWidget::set_picture(const QPixmap& picture) {
  picture_ = picture;
  // The hint depends on the picture, so layouts must ask again; update() alone would only repaint.
  updateGeometry();
  update();
}

QSize PictureWidget::sizeHint() const {
  // A 200 by 100 pixel picture with ratio 2 gives a hint of 100 by 50.
  return (QSizeF(picture_.size()) / picture_.devicePixelRatio()).toSize();
}

void PictureWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

}  // namespace vorn
