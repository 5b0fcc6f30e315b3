#include "vorn-gui-qt/login/window_place.hh"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vorn {

QPoint centred(const QSize& size, const QRect& screen) {
  return QPoint(screen.left() + screen.width() / 2 - size.width() / 2,
                screen.top() + screen.height() / 2 - size.height() / 2);
}

void centre_on_primary_screen(QWidget* window) {
  if (QScreen* screen = QGuiApplication::primaryScreen())
    window->move(centred(window->size(), screen->geometry()));
}

}  // namespace vorn
