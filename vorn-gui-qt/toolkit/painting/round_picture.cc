#include "vorn-gui-qt/toolkit/painting/round_picture.hh"

#include <QPainter>

namespace vorn {

RoundPicture::RoundPicture(const QPixmap& picture, const QSize& size, QWidget* parent)
    : QWidget(parent), canvas(size), mask(size), frame(QPoint(0, 0), size) {
  setMinimumSize(size);
  setMaximumSize(size);
  set_pixmap(picture);
}

void RoundPicture::set_pixmap(const QPixmap& picture) {
  canvas.fill(Qt::transparent);
  mask.fill(Qt::transparent);
  {
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(frame);
  }
  {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!picture.isNull()) {
      // Stretched to the frame's pixels, also a double-size ("@2x") one.
      QPixmap source = picture;
      source.setDevicePixelRatio(1);
      painter.drawPixmap(
          0, 0, source.scaled(frame.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawPixmap(frame, mask);
  }
  update();
}

void RoundPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(frame, canvas);
}

}  // namespace vorn
