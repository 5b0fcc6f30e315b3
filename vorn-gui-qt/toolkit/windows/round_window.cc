/*
 * Paints a top-level window as stacked layers and keeps its size in step with its central widget.
 * The constructor turns radius and shadow into contents margins, which hold the child clear of the
 * painted border. A layout request reaches event(), which may call resize(); that leads to
 * resizeEvent(), which schedules paintEvent() and emits updated(). Painting reads the two widths
 * afresh each time, while the background colour lives in the widget's palette.
 */
#include "vorn-gui-qt/toolkit/windows/round_window.hh"

#include <algorithm>
#include <ostream>

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QRadialGradient>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/toolkit/meta/meta_object.hh"

VIMO_LOG_COMPONENT("vorn.RoundWindow");

namespace vorn {

const QColor RoundWindow::initial_background(248, 248, 248, 255);
const QColor RoundWindow::accent(227, 89, 85, 255);
const QColor RoundWindow::shadow_color(51, 51, 51, 127);

namespace {

const QColor corner_shadow(0, 0, 0, 127);

// Keeps the red, green and blue values, so a gradient ending here differs from its other end only
// in opacity.
QColor transparent(QColor color) {
  color.setAlpha(0);
  return color;
}

}  // namespace

RoundWindow::RoundWindow(int radius, int shadow, Qt::WindowFlags flags)
    : QMainWindow(nullptr, flags), corner_radius(radius), shadow_width(shadow) {
  VIMO_LOG(3, "window with radius %s and shadow %s", radius, shadow);
  // Without this attribute the pixels outside the rounded shape and under the fading shadow would
  // be filled instead of showing the desktop.
  if (radius > 0 || shadow > 0) setAttribute(Qt::WA_TranslucentBackground);
  const int edge = radius + shadow;
  setContentsMargins(shadow, edge, shadow, edge);
  setMinimumSize(0, 0);
  setFocusPolicy(Qt::StrongFocus);
  set_background(initial_background);
}

RoundWindow::~RoundWindow() { cut_inner_connections(this); }

void RoundWindow::set_radius(int radius) {
  corner_radius = radius;
  Q_EMIT radius_changed();
}

void RoundWindow::set_shadow(int shadow) {
  shadow_width = shadow;
  Q_EMIT shadow_changed();
}

QColor RoundWindow::background() const { return palette().color(QPalette::Window); }

// Emits the signal even when the colour is unchanged, so a slot that sets the colour again would
// recurse.
void RoundWindow::set_background(const QColor& color) {
  QPalette colors = palette();
  colors.setBrush(QPalette::All, QPalette::Window, QBrush(color, Qt::SolidPattern));
  setPalette(colors);
  Q_EMIT background_changed();
  update();
}

void RoundWindow::print(std::ostream& out) const { out << "RoundWindow"; }

bool RoundWindow::event(QEvent* event) {
  // The base class goes first so that the layout has handled the request before the size hint is
  // read.
  const bool result = QMainWindow::event(event);
  if (event->type() == QEvent::LayoutRequest && centralWidget() != nullptr) {
    const QSize hint = centralWidget()->sizeHint();
    const int s = shadow_width;
    const int e = corner_radius + shadow_width;
    // With radius 5 and shadow 3, a hint of 300 by 700 gives 306 by 516: the height is capped at
    // 500 before both 8 pixel edges are added.
    const QSize target(hint.width() + 2 * s, std::min(hint.height(), max_content_height) + 2 * e);
    if (target != size()) {
      VIMO_LOG(3, "resizing to %sx%s", target.width(), target.height());
      resize(target);
    }
  }
  return result;
}

void RoundWindow::resizeEvent(QResizeEvent*) {
  update();
  Q_EMIT updated();
}

void RoundWindow::paintEvent(QPaintEvent*) {
  const int r = corner_radius;
  const int s = shadow_width;
  const int e = r + s;
  const int w = width();
  const int h = height();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);

  if (s > 0) {
    // Shadow strips: the gradient runs across each strip's short side.
    struct Strip {
      QRect area;
      QPointF outer;
      QPointF inner;
    };
    const Strip strips[] = {
        {QRect(0, e, s, h - 2 * e), QPointF(0, e), QPointF(s, e)},
        {QRect(e, 0, w - 2 * e, s), QPointF(e, 0), QPointF(e, s)},
        {QRect(w - s, e, s, h - 2 * e), QPointF(w, e), QPointF(w - s, e)},
        {QRect(e, h - s, w - 2 * e, s), QPointF(e, h), QPointF(e, h - s)},
    };
    for (const Strip& strip : strips) {
      QLinearGradient gradient(strip.outer, strip.inner);
      gradient.setColorAt(0, transparent(shadow_color));
      gradient.setColorAt(1, shadow_color);
      painter.fillRect(strip.area, gradient);
    }
  }
  if (s > 0) {
    // Corners: quarter pies of a radial fade from the content's corner out.
    struct Corner {
      QPoint square;
      int start;
    };
    const Corner corners[] = {
        {QPoint(0, 0), 90},
        {QPoint(w - 2 * e, 0), 0},
        {QPoint(w - 2 * e, h - 2 * e), 270},
        {QPoint(0, h - 2 * e), 180},
    };
    for (const Corner& corner : corners) {
      const QRect square(corner.square, QSize(2 * e, 2 * e));
      QRadialGradient gradient(QPointF(square.center()) + QPointF(0.5, 0.5), e);
      // The fade starts where the rounded corner ends. Radius 5 and shadow 3 put this stop at
      // 0.625; the divisor cannot be zero here for a non-negative radius, as the shadow is
      // positive.
      gradient.setColorAt(static_cast<double>(r) / e, corner_shadow);
      gradient.setColorAt(1, transparent(corner_shadow));
      painter.setBrush(gradient);
      // Qt counts pie angles in sixteenths of a degree, counterclockwise from three o'clock, so a
      // start of 90 covers the top left quarter.
      painter.drawPie(square, corner.start * 16, 90 * 16);
    }
  }
  // Painted after the shadow, so it covers the inner parts of the pies.
  painter.setBrush(background());
  painter.drawRoundedRect(QRect(s, s, w - 2 * s, h - 2 * s), r, r, Qt::AbsoluteSize);
  painter.setBrush(accent);
  // Twice the radius in height, the band's lower corners follow the background's curve; a radius
  // of 0 leaves no band.
  painter.drawRoundedRect(QRect(s, h - s - 2 * r, w - 2 * s, 2 * r), r, r, Qt::AbsoluteSize);
}

}  // namespace vorn
