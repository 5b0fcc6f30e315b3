#include "vorn-gui-qt/toolkit/windows/window_place.hh"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vorn {

QPoint centred(const QSize& size, const QRect& area) {
  return QPoint(area.left() + area.width() / 2 - size.width() / 2,
                area.top() + area.height() / 2 - size.height() / 2);
}

void centre_on_primary_screen(QWidget* window) {
  if (QScreen* screen = QGuiApplication::primaryScreen())
    window->move(centred(window->size(), screen->availableGeometry()));
}

}  // namespace vorn
