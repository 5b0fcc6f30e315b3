/*
 * Animates a widget's height to reveal or hide the one content widget in its layout. One state
 * variable and one reusable animation drive it: expand and collapse set the state and start a
 * movement, each step writes the height through set_height, and movement_ended turns the passing
 * state into the settled one. Layout requests and the content's own events lead back to expand
 * while the panel is open or opening.
 */
#include "vorn-gui-qt/toolkit/animation/collapsing_panel.hh"

#include <algorithm>
#include <ostream>

#include <QEvent>
#include <QVBoxLayout>

#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vorn.CollapsingPanel");

namespace vorn {

std::ostream& operator<<(std::ostream& out, CollapsingPanel::State state) {
  switch (state) {
    case CollapsingPanel::Opening:
      return out << "opening";
    case CollapsingPanel::Open:
      return out << "open";
    case CollapsingPanel::Closing:
      return out << "closing";
    case CollapsingPanel::Closed:
      return out << "closed";
  }
  return out << "state-" << static_cast<int>(state);
}

CollapsingPanel::CollapsingPanel(QWidget* content, QWidget* parent)
    : QWidget(parent),
      content_widget(content),
      animation(new QPropertyAnimation(this, "animated_height", this)) {
  setContentsMargins(0, 0, 0, 0);
  VIMO_LOG(2, "collapsing panel");
  animation->setDuration(animation_ms);
  animation->setEasingCurve(QEasingCurve::Linear);
  connect(animation, &QPropertyAnimation::finished, this, &CollapsingPanel::movement_ended);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  content->installEventFilter(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // panel_height starts at 1, so 0 counts as a change here and the panel really hides itself.
  set_height(0);
}

void CollapsingPanel::set_height(int height) {
  VIMO_LOG(4, "height %s", height);
  if (height == panel_height) return;
  panel_height = height;
  resize(sizeHint());
  updateGeometry();
  if (panel_height <= 0) {
    // Hidden on its own account, so that showing the parent leaves it out.
    VIMO_LOG(3, "hiding at height 0");
    hide();
  } else if (isHidden()) {
    VIMO_LOG(3, "showing at height %s", panel_height);
    show();
  }
  Q_EMIT height_changed();
  VIMO_LOG(4, "now %sx%s", width(), this->height());
}

// The layout's own hint caps the height: a stored 90 over content that wants 60 yields 60.
QSize CollapsingPanel::sizeHint() const {
  return QSize(content_widget->sizeHint().width(),
               std::min(panel_height, QWidget::sizeHint().height()));
}

// Without this the layout's minimum would hold the panel at its content's minimum height during
// the movement.
QSize CollapsingPanel::minimumSizeHint() const { return sizeHint(); }

// Stopping midway does not emit finished, so movement_ended is skipped for the abandoned movement.
// Starting at the present height avoids a jump: a panel closing from 80 that turns back at 30 runs
// from 30 to 80.
void CollapsingPanel::move_to(int target) {
  animation->stop();
  animation->setStartValue(panel_height);
  animation->setEndValue(target);
  animation->start(QAbstractAnimation::KeepWhenStopped);
}

void CollapsingPanel::collapse() {
  VIMO_LOG(3, "collapse while %s", current);
  if (current == Closing || current == Closed) return;
  VIMO_LOG(3, "collapsing from %s", panel_height);
  // Set before the move: content resizes caused by the shrinking could otherwise reach
  // expand(true) through the filter and open the panel again.
  current = Closing;
  move_to(0);
  Q_EMIT collapsing();
}

void CollapsingPanel::expand(bool force) {
  VIMO_LOG(3, "expand (forced: %s) while %s", force, current);
  const int target = content_widget->sizeHint().height();
  // Already there, or on the way: nothing to do, unless the content
  // changed on the way (rows added one after the other), whose new height
  // the opening heads for instead. A closing panel always turns back, from
  // wherever it is.
  if (current == Open && panel_height == target) return;
  if (current == Opening) {
    // Content that grows from 40 to 80 during the opening retargets the animation; expanding is
    // not emitted a second time.
    if (animation->endValue().toInt() != target) move_to(target);
    return;
  }
  if (!force && current == Open) return;
  VIMO_LOG(3, "expanding to %s from %s", target, panel_height);
  current = Opening;
  move_to(target);
  Q_EMIT expanding();
}

void CollapsingPanel::movement_ended() {
  VIMO_LOG(3, "movement ended while %s", current);
  if (current == Closing) {
    // The state is settled before the signal, so a slot may call expand or collapse at once.
    current = Closed;
    Q_EMIT collapsed();
  } else if (current == Opening) {
    current = Open;
    Q_EMIT expanded();
  }
}

bool CollapsingPanel::event(QEvent* event) {
  const bool result = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest && (current == Opening || current == Open)) {
    expand(true);
  }
  return result;
}

bool CollapsingPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_widget) {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::GraphicsSceneResize:
      case QEvent::Resize:
      case QEvent::LayoutRequest:
        VIMO_LOG(3, "content event %s", static_cast<int>(event->type()));
        // Steps of the opening can resize the content and land here; with an unchanged target
        // expand returns at once, which ends the cycle.
        if (current == Opening || current == Open) expand(true);
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorn
