/*
 * Turns wheel movement into an animated scroll position and paints it as a fading bar. wheel
 * gathers deltas for scroll_by, which bounds a target for scroll_to; the animation started there
 * writes the value step by step, and value_changed passes each change on. The range values count
 * at once for the limits, while the drawn copies glide after them and serve painting.
 */
#include "vorn-gui-qt/toolkit/animation/scroll_indicator.hh"

#include <algorithm>

#include <QPainter>
#include <QWheelEvent>

#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vorn.ScrollIndicator");

namespace vorn {

ScrollIndicator::ScrollIndicator(QWidget* parent)
    : QWidget(parent),
      value_animation(new QPropertyAnimation(this, "value", this)),
      fade_animation(new QPropertyAnimation(this, "opacity", this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  value_animation->setEasingCurve(QEasingCurve::InOutQuad);
  fade_animation->setEasingCurve(QEasingCurve::InOutQuad);
  fade_animation->setDuration(fade_ms);
  fade_animation->setEndValue(idle_opacity);
  // scroll_to starts a fade as well; this one, at the end of the scroll, restarts it from the
  // opacity reached by then.
  connect(value_animation, &QPropertyAnimation::finished, this, &ScrollIndicator::fade);
  fade();
}

QSize ScrollIndicator::sizeHint() const { return QSize(bar_width, preferred_height); }

void ScrollIndicator::animate_shown(const char* property, int to) {
  auto* animation = new QPropertyAnimation(this, property, this);
  animation->setDuration(range_ms);
  // No start value is set, so the movement begins at the property's present value.
  animation->setEndValue(to);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScrollIndicator::set_minimum(int minimum) {
  if (minimum == range_minimum) return;
  range_minimum = minimum;
  animate_shown("shown_minimum", minimum);
}

void ScrollIndicator::set_maximum(int maximum) {
  const int old = range_maximum;
  if (maximum == old) return;
  // Stored before scrolling, since scroll_to clamps to it. Shrinking from 1000 to 500 moves a
  // target of 300 to 150; growing leaves the target alone.
  range_maximum = maximum;
  if (maximum < old && old > 0) {
    scroll_to(static_cast<int>(static_cast<double>(scroll_target) * maximum / old), rescale_ms);
  }
  // The list sets the maximum at every step of a scroll: only a new value
  // starts an animation.
  animate_shown("shown_maximum", maximum);
}

void ScrollIndicator::set_page(int page) {
  if (page == range_page) return;
  range_page = page;
  animate_shown("shown_page", page);
}

void ScrollIndicator::set_shown_minimum(int minimum) {
  if (minimum == drawn_minimum) return;
  drawn_minimum = minimum;
  update();
}

void ScrollIndicator::set_shown_maximum(int maximum) {
  if (maximum == drawn_maximum) return;
  drawn_maximum = maximum;
  update();
}

void ScrollIndicator::set_shown_page(int page) {
  if (page == drawn_page) return;
  drawn_page = page;
  update();
}

void ScrollIndicator::set_value(int value) {
  if (value == position) return;
  position = value;
  update();
  Q_EMIT value_changed(value);
}

void ScrollIndicator::set_opacity(float opacity) {
  if (opacity == bar_opacity) return;
  bar_opacity = opacity;
  update();
}

void ScrollIndicator::fade() {
  fade_animation->stop();
  fade_animation->setStartValue(bar_opacity);
  fade_animation->start();
}

void ScrollIndicator::scroll_to(int target, int duration_ms) {
  // The inner max keeps the upper bound from falling below 0, as std::clamp needs bounds in order.
  const int clamped = std::clamp(target, 0, std::max(range_maximum, 0));
  fade_animation->stop();
  set_opacity(active_opacity);
  // An unchanged target only lights the bar up and leaves a running scroll undisturbed.
  if (clamped != scroll_target) {
    VIMO_LOG(3, "scrolling to %s in %s ms", clamped, duration_ms);
    value_animation->stop();
    scroll_target = clamped;
    value_animation->setDuration(duration_ms);
    value_animation->setStartValue(position);
    value_animation->setEndValue(clamped);
    value_animation->start();
  }
  fade();
}

void ScrollIndicator::scroll_by(int delta) {
  // Counting from the target, not the present value, lets quick notches add up. With maximum 500,
  // page 200 and target 100, a delta of -120 gives 220 and a second one stops at 300.
  int target = scroll_target - delta;
  if (delta < 0) {
    target = std::min(target, range_maximum - range_page);
  } else {
    target = std::max(target, 0);
  }
  scroll_to(target, scroll_ms);
}

void ScrollIndicator::wheel(QWheelEvent* event) {
  wheel_delta += event->angleDelta().y();
  VIMO_LOG(4, "wheel %s, gathered %s", event->angleDelta().y(), wheel_delta);
  // Small deltas gather: three of 40 make one scroll of 120 pixels, and a turn back cancels what
  // was gathered.
  if (wheel_delta >= wheel_step || wheel_delta <= -wheel_step) {
    scroll_by(wheel_delta);
    wheel_delta = 0;
  }
}

void ScrollIndicator::showEvent(QShowEvent*) {
  // A flash: the bar shows itself when it appears, then fades again.
  fade_animation->stop();
  set_opacity(active_opacity);
  fade();
}

void ScrollIndicator::paintEvent(QPaintEvent*) {
  if (drawn_maximum == 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.setOpacity(bar_opacity);
  const int h = height();
  // Multiplying first keeps the integer division precise. Height 200, maximum 1000, page 200 and
  // position 300 give a bar 40 high at 60.
  const int top = position * h / drawn_maximum;
  const int bar = drawn_page * h / drawn_maximum;
  painter.drawRoundedRect(QRect(0, top, width(), bar), corner_radius, corner_radius,
                          Qt::AbsoluteSize);
}

}  // namespace vorn
