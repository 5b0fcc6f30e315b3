/*
 * Shows one picture as a whole button and swaps it while the pointer is over it. Every change of
 * picture goes through set_picture, which fetches the scaled pixels from the shared cache and asks
 * for a new layout and a repaint. The normal picture's path and the last given size are kept apart
 * from the pixels on show, so the leave event can restore what the enter event replaced.
 */
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"

#include <utility>

#include <QEnterEvent>
#include <QFile>
#include <QPainter>
#include <QPixmapCache>

#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vorn.IconButton");

namespace vorn {

namespace {

/// Pictures count in screen pixels: a double-size ("@2x") file shows at its
/// full pixel size, as its "-hover" variant (whose name Qt does not read as
/// double-size) does. Buttons of the same picture and size share its pixels
/// through Qt's pixmap cache.
QPixmap button_picture(const QString& path, QSize size) {
  // The size belongs to the key: ":/link/edit" at 16 x 16 and at its natural size (-1x-1) are two
  // entries.
  const QString key =
      QStringLiteral("vorn.IconButton.%1.%2x%3").arg(path).arg(size.width()).arg(size.height());
  QPixmap picture;
  if (QPixmapCache::find(key, &picture)) return picture;
  picture = QPixmap(path);
  picture.setDevicePixelRatio(1);
  if (size.width() >= 0 && size.height() >= 0 && !picture.isNull())
    picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QPixmapCache::insert(key, picture);
  return picture;
}

}  // namespace

IconButton::IconButton(const QString& path, QWidget* parent, QSize size,
                       std::function<void()> callback)
    : QPushButton(parent), picture_path(path), picture_size(size), callback(std::move(callback)) {
  // The size hint is the loaded picture's size, so the picture is set before any layout asks.
  set_picture(path, size, false);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // on_clicked is virtual, so a click reaches a subclass's override through this same connection.
  connect(this, &QPushButton::clicked, this, &IconButton::on_clicked);
}

QSize IconButton::sizeHint() const { return pixmap.size(); }

void IconButton::on_clicked() {
  VIMO_LOG(3, "%s clicked", picture_path.toStdString());
  if (callback) callback();
}

void IconButton::set_picture(const QString& path, QSize size, bool temporary) {
  if (!temporary) picture_path = path;
  if (size.width() >= 0 && size.height() >= 0) picture_size = size;
  pixmap = button_picture(path, size);
  VIMO_LOG(3, "%s shows %s at %sx%s", picture_path.toStdString(), path.toStdString(),
           pixmap.width(), pixmap.height());
  updateGeometry();
  update();
}

void IconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, pixmap);
}

void IconButton::enterEvent(QEnterEvent* event) {
  VIMO_LOG(3, "pointer enters %s", picture_path.toStdString());
  if (isEnabled()) {
    setCursor(Qt::PointingHandCursor);
    const QString hover = picture_path + QLatin1String(hover_suffix);
    // A picture without a hover file keeps showing as it is.
    if (QFile::exists(hover)) set_picture(hover, picture_size, true);
  }
  QPushButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
  VIMO_LOG(3, "pointer leaves %s", picture_path.toStdString());
  // The path is the normal one already, so passing it as temporary changes only the pixels.
  set_picture(picture_path, picture_size, true);
  setCursor(Qt::ArrowCursor);
  QPushButton::leaveEvent(event);
}

}  // namespace vorn
