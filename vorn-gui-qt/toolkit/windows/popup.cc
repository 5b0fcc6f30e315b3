/*
 * Runs a notification window's life from first show to deletion. One single-shot timer closes it,
 * a click closes it too, and hiding it schedules its deletion. The enter, leave and show handlers
 * share the timer, the saved remaining time and two flags, so that hovering pauses the countdown.
 */
#include "vorn-gui-qt/toolkit/windows/popup.hh"

#include <algorithm>

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>

#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vorn.Popup");

namespace vorn {

const QColor Popup::window_color(250, 250, 250);
const QColor Popup::strip_color(241, 241, 241);

Popup::Popup(int timeout_ms, QWidget* parent)
    : QWidget(parent),
      timeout_ms(timeout_ms),
      timer(new QTimer(this)),
      picture_label(new QLabel(this)) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  connect(timer, &QTimer::timeout, this, &QWidget::close);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QPalette colors = palette();
  colors.setBrush(QPalette::All, QPalette::Window, QBrush(window_color, Qt::SolidPattern));
  setPalette(colors);
  setAutoFillBackground(true);
  setFixedWidth(popup_width);
  connect(this, &Popup::clicked, this, &QWidget::close);
}

void Popup::enterEvent(QEnterEvent* event) {
  VIMO_LOG(2, "pointer rests on popup %s", static_cast<const void*>(this));
  // An inactive timer reports -1 as its remaining time, so the saved value is replaced only while
  // it runs.
  if (timer->isActive()) held_ms = timer->remainingTime();
  timer->stop();
  resting = true;
  QWidget::enterEvent(event);
}

void Popup::leaveEvent(QEvent* event) {
  VIMO_LOG(2, "pointer left popup %s", static_cast<const void*>(this));
  // With 5000 ms, entering after 3000 leaves 2000 to run; entering after 4600 leaves 400, raised
  // to 1000. A leave before the first show starts nothing.
  if (started) timer->start(std::max(held_ms, after_leave_ms));
  resting = false;
  QWidget::leaveEvent(event);
  Q_EMIT pointer_left();
}

void Popup::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started) return;
  started = true;
  held_ms = timeout_ms;
  // If the pointer already rests here, leaveEvent starts the countdown with the full time saved
  // above.
  if (!resting) timer->start(timeout_ms);
}

void Popup::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  deleteLater();
}

void Popup::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // One closed while it waited to show hides nothing: it goes now.
  if (event->isAccepted() && !started) deleteLater();
}

void Popup::mouseReleaseEvent(QMouseEvent*) { Q_EMIT clicked(); }

void Popup::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    const QPixmap shown = picture_label->pixmap();
    // A picture 48 pixels wide gives a strip over x 0 to 69 and a line at x 72.
    const int w = shown.isNull() ? picture_label->width() : shown.width();
    painter.fillRect(QRect(0, 0, w + strip_extra, height()), strip_color);
    painter.fillRect(QRect(w + line_offset, 0, 1, height()), strip_color.darker(110));
  }
  QWidget::paintEvent(event);
}

}  // namespace vorn
