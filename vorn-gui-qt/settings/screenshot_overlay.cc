#include "vorn-gui-qt/settings/screenshot_overlay.hh"

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/platform/screen_capture.hh"
#include "vorn-gui-qt/settings/limits.hh"
#include "vorn-gui-qt/settings/texts.hh"

VIMO_LOG_COMPONENT("vorn.ScreenshotOverlay");

namespace vorn {

namespace {

const QColor veil_colour(0, 0, 0, 85);
const QColor hint_box_colour(255, 255, 255, 180);
const QColor outline_colour(127, 0, 0, 255);
const QColor magnifier_colour(255, 0, 0, 180);
constexpr qreal outline_width = 2;
// The magnifier shows the square of this half side around the pointer,
// enlarged to fit its box.
constexpr int magnifier_reach = 24;
constexpr int magnifier_box = 120;
// The hint's box around its text.
constexpr int hint_pad_left = 6;
constexpr int hint_pad_top = 4;
constexpr int hint_pad_right = 12;
constexpr int hint_pad_bottom = 8;

QString hint_text() { return QApplication::tr(settings_texts::picker_hint); }

QPen outline_pen(const QColor& colour) {
  return QPen(QBrush(colour), outline_width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

}  // namespace

ScreenshotOverlay::ScreenshotOverlay(QWidget*)
    : QMainWindow(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  const QRect desktop = platform::desktop_geometry();
  veil = QPixmap(desktop.size());
  // The desktop's picture is taken before the picker shows, so the picker
  // is never in it.
  capture();
  setGeometry(desktop);
  grabKeyboard();
  // Over several screens the picker spans the whole desktop past the
  // window manager, which would make a full-screen window one screen's.
  const bool one_screen = QGuiApplication::screens().size() == 1;
  if (!one_screen) setWindowFlag(Qt::X11BypassWindowManagerHint);
  setVisible(true);
  setFocus(Qt::OtherFocusReason);
  if (one_screen) setWindowState(Qt::WindowFullScreen);
  setCursor(Qt::CrossCursor);
  resize(desktop.size());
  VIMO_LOG(3, "picker over %sx%s at %s,%s", desktop.width(), desktop.height(), desktop.x(),
           desktop.y());
}

ScreenshotOverlay::~ScreenshotOverlay() { releaseKeyboard(); }

void ScreenshotOverlay::capture() {
  screenshot = platform::capture_desktop();
  if (screenshot.isNull()) VIMO_WARNING("the desktop gave no picture");
  build_veil();
}

void ScreenshotOverlay::build_veil() {
  veil.fill(Qt::transparent);
  QPainter painter(&veil);
  painter.setBrush(veil_colour);
  painter.setPen(Qt::NoPen);
  painter.drawRect(veil.rect());
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr) return;
  QRect band = primary->geometry().translated(-platform::desktop_geometry().topLeft());
  band.setHeight(band.height() / 10);
  painter.setFont(font());
  QRect box = painter.fontMetrics().boundingRect(hint_text());
  box.moveCenter(band.center());
  box.adjust(-hint_pad_left, -hint_pad_top, hint_pad_right, hint_pad_bottom);
  painter.setPen(Qt::red);
  painter.setBrush(hint_box_colour);
  painter.drawRect(box);
  painter.setPen(Qt::black);
  painter.drawText(box, Qt::AlignCenter, hint_text());
}

void ScreenshotOverlay::paintEvent(QPaintEvent*) {
  if (screenshot.isNull()) capture();
  QPainter painter(this);
  // The picture taken, under the veil: what shows is what a pick cuts
  // out, also where no compositor lets the desktop show through.
  if (!screenshot.isNull())
    painter.drawPixmap(0, 0, screenshot);
  else
    painter.fillRect(rect(), Qt::black);
  painter.drawPixmap(0, 0, veil);
  draw_selection(painter);
}

void ScreenshotOverlay::draw_selection(QPainter& painter) {
  if (screenshot.isNull()) return;
  if (!selection.isEmpty()) {
    painter.drawPixmap(QRectF(selection), screenshot, QRectF(selection));
    painter.setPen(outline_pen(outline_colour));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(selection);
    const QString size = QApplication::tr(settings_texts::picker_size)
                             .arg(selection.width())
                             .arg(selection.height());
    const Qt::Alignment corner = start.x() >= selection.right() ? Qt::AlignBottom | Qt::AlignRight
                                                                : Qt::AlignBottom | Qt::AlignLeft;
    // On a light band, so the size reads on any picture.
    QRect label = painter.fontMetrics().boundingRect(size).adjusted(-3, -1, 3, 1);
    label.moveBottom(selection.bottom() - 2);
    if (corner & Qt::AlignRight)
      label.moveRight(selection.right() - 2);
    else
      label.moveLeft(selection.left() + 2);
    painter.fillRect(label, hint_box_colour);
    painter.drawText(label, Qt::AlignCenter, size);
  }
  if (!settings()[keys::magnifier_group].exists(keys::magnifier_key)) return;
  QRect source(end - QPoint(magnifier_reach, magnifier_reach),
               end + QPoint(magnifier_reach, magnifier_reach));
  QPixmap magnified =
      screenshot.copy(source.intersected(screenshot.rect()))
          .scaled(magnifier_box, magnifier_box, Qt::KeepAspectRatio, Qt::FastTransformation);
  if (magnified.isNull()) return;
  {
    QPainter marks(&magnified);
    marks.setPen(outline_pen(magnifier_colour));
    QRect frame = magnified.rect();
    marks.drawRect(frame);
    const int cx = (frame.left() + frame.right()) / 2;
    const int cy = (frame.top() + frame.bottom()) / 2;
    marks.drawText(QPoint(cx - 4, cy + 4), QString::fromUtf8(settings_texts::picker_marker));
  }
  QPoint place(selection.right(), selection.bottom());
  if (place.x() + magnifier_box > screenshot.width() ||
      place.y() + magnifier_box > screenshot.height())
    place -= QPoint(magnifier_box, magnifier_box);
  painter.drawPixmap(place, magnified);
}

void ScreenshotOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) {
    event->ignore();
    return;
  }
  VIMO_LOG(3, "picker closed with Esc");
  close();
  setVisible(false);
}

void ScreenshotOverlay::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  start = event->position().toPoint();
  VIMO_LOG(3, "press at %s,%s", start.x(), start.y());
  dragging = true;
}

void ScreenshotOverlay::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging) return;
  end = event->position().toPoint();
  // Both corner pixels inside, whichever way the drag went (QRect's own
  // normalisation loses a pixel of a drag up or to the left).
  selection = QRect(QPoint(std::min(start.x(), end.x()), std::min(start.y(), end.y())),
                    QPoint(std::max(start.x(), end.x()), std::max(start.y(), end.y())));
  update();
}

void ScreenshotOverlay::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging) return;
  end = event->position().toPoint();
  VIMO_LOG(3, "release at %s,%s: %sx%s picked", end.x(), end.y(), selection.width(),
           selection.height());
  dragging = false;
  if (selection.width() < settings_limits::picker_side_min ||
      selection.height() < settings_limits::picker_side_min) {
    // A click, or a slip of the hand: nothing is sent, the user drags anew.
    VIMO_LOG(3, "too small to be meant: ignored");
    selection = QRect();
    update();
    return;
  }
  result = screenshot.copy(selection);
  Q_EMIT captured();
}

void ScreenshotOverlay::hideEvent(QHideEvent* event) {
  releaseKeyboard();
  QMainWindow::hideEvent(event);
}

}  // namespace vorn
