#pragma once
// Pointer events delivered to a widget the way Qt delivers them, for
// tests on the offscreen platform where no real pointer moves.

#include <QCoreApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QPointF>
#include <QWidget>

namespace vorn_test {

inline void enter(QWidget* widget) {
  QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(widget->mapToGlobal(QPoint(1, 1))));
  QCoreApplication::sendEvent(widget, &event);
}

inline void leave(QWidget* widget) {
  QEvent event(QEvent::Leave);
  QCoreApplication::sendEvent(widget, &event);
}

}  // namespace vorn_test
