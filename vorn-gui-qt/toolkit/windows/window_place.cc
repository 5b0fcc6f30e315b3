/*
 * Computes window positions from plain sizes and rectangles, then applies them to widgets using a
 * screen's available geometry.
 */
#include "vorn-gui-qt/toolkit/windows/window_place.hh"

#include <algorithm>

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

QPoint inside(const QSize& size, const QRect& area) {
  const QPoint centre = centred(size, area);
  // The order of the limits matters for an oversized window: width 1000 in an area 800 wide
  // starting at 100 gives min(0, -100), then max(100, -100), so it starts at 100.
  const int x =
      std::max(area.left(), std::min(centre.x(), area.left() + area.width() - size.width()));
  const int y =
      std::max(area.top(), std::min(centre.y(), area.top() + area.height() - size.height()));
  return QPoint(x, y);
}

void centre_in_available_area(QWidget* window, const QPoint& near) {
  // No screen is found when the point lies outside them all.
  QScreen* screen = QGuiApplication::screenAt(near);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  window->move(inside(window->frameGeometry().size(), screen->availableGeometry()));
}

}  // namespace vorn
