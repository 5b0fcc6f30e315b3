#include "vorn-gui-qt/platform/screen_capture.hh"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/platform/texts.hh"

VIMO_LOG_COMPONENT("vorn.screen_capture");

namespace vorn {
namespace platform {

bool screen_capture_available(QString* reason) {
  const char* why = nullptr;
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    why = platform_texts::capture_wayland;
  else if (QGuiApplication::primaryScreen() == nullptr)
    why = platform_texts::capture_no_screen;
  if (why != nullptr && reason != nullptr) *reason = QString::fromUtf8(why);
  return why == nullptr;
}

QRect desktop_geometry() {
  QScreen* primary = QGuiApplication::primaryScreen();
  return primary != nullptr ? primary->virtualGeometry() : QRect();
}

QPixmap capture_desktop() {
  if (!screen_capture_available()) return QPixmap();
  const QRect desktop = desktop_geometry();
  QPixmap picture(desktop.size());
  picture.fill(Qt::black);
  QPainter painter(&picture);
  bool any = false;
  for (QScreen* screen : QGuiApplication::screens()) {
    QPixmap shot = screen->grabWindow(0);
    if (shot.isNull()) {
      VIMO_WARNING("screen %s gave no picture", screen->name().toStdString());
      continue;
    }
    // One picture pixel per desktop pixel, whatever the screen's scale.
    QRect place = screen->geometry().translated(-desktop.topLeft());
    shot.setDevicePixelRatio(1);
    painter.drawPixmap(place, shot, shot.rect());
    any = true;
  }
  painter.end();
  VIMO_LOG(3, "desktop %sx%s captured: %s", desktop.width(), desktop.height(), any);
  return any ? picture : QPixmap();
}

}  // namespace platform
}  // namespace vorn
