/*
 * Stacks its shown children from top to bottom and makes its own size hint follow them: the sum of
 * their hinted heights and the widest of their hinted widths. Changes in the children arrive
 * through the event filter or as a layout request and lead to adjust(), which stores the new size
 * directly while the box is hidden and through the animations while it is visible. Each stored
 * size calls updateGeometry(), so that a parent layout reads sizeHint() again and resizes the box;
 * resizeEvent() then places the children.
 */
#include "vorn-gui-qt/toolkit/animation/animated_box.hh"

#include <algorithm>
#include <ostream>

#include <QChildEvent>
#include <QCoreApplication>
#include <QLayout>
#include <QResizeEvent>

#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vorn.AnimatedBox");

namespace vorn {
namespace {

// A maximum of 0 or less means no limit: 120 with a maximum of 100 gives 100, with a maximum of 0
// it stays 120.
int bounded(int value, int maximum) { return maximum > 0 ? std::min(value, maximum) : value; }

/// The box's direct child widgets that show whenever the box shows (not
/// hidden on their own), in child order.
QList<QWidget*> shown_children(const QWidget* box) {
  QList<QWidget*> widgets;
  for (QObject* child : box->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // isVisibleTo() also answers for a box that is itself hidden, where isVisible() would be false
    // for every child and the sums would be 0. Dialogs and other windows parented to the box take
    // no room in it.
    if (widget != nullptr && !widget->isWindow() && widget->isVisibleTo(box)) {
      widgets.append(widget);
    }
  }
  return widgets;
}

// Preferred, Minimum and Expanding policies carry the grow flag; Fixed and Maximum do not. The
// answer depends on the child's present height, so it can change once setGeometry() has run.
bool is_growing(const QWidget* child) {
  return (child->sizePolicy().verticalPolicy() & QSizePolicy::GrowFlag) != 0 &&
         child->height() != child->sizeHint().height();
}

}  // namespace

// The animations find their properties by name, and these must be writable ones of this class, as
// QWidget's own height and width are read-only. With a duration of 0 the width takes its end value
// within start(). Only the height's end emits resized(), and stop() does not count as an end.
AnimatedBox::AnimatedBox(QWidget* parent, int duration)
    : QWidget(parent),
      height_animation(new QPropertyAnimation(this, "height", this)),
      width_animation(new QPropertyAnimation(this, "width", this)) {
  height_animation->setDuration(duration);
  width_animation->setDuration(0);
  connect(height_animation, &QPropertyAnimation::finished, this, &AnimatedBox::resized);
}

void AnimatedBox::set_height(int height) {
  if (height == box_height) return;
  VIMO_LOG(3, "%s height %s to %s", *this, box_height, height);
  box_height = bounded(height, box_maximum_height);
  Q_EMIT height_changed();
  updateGeometry();
}

void AnimatedBox::set_width(int width) {
  if (width == box_width) return;
  VIMO_LOG(3, "%s width %s to %s", *this, box_width, width);
  box_width = bounded(width, box_maximum_width);
  Q_EMIT width_changed();
  updateGeometry();
}

void AnimatedBox::set_maximum_height(int height) {
  if (height == box_maximum_height) return;
  box_maximum_height = height;
  Q_EMIT maximum_height_changed();
  updateGeometry();
}

void AnimatedBox::set_maximum_width(int width) {
  if (width == box_maximum_width) return;
  box_maximum_width = width;
  Q_EMIT maximum_width_changed();
  updateGeometry();
}

void AnimatedBox::adjust() {
  int sum = 0;
  int widest = 0;
  for (QWidget* child : shown_children(this)) {
    const QSize hint = child->sizeHint();
    // A plain widget without a layout hints at a height of -1, which must not shorten the sum: 30,
    // -1 and 20 give 50.
    if (hint.height() > 0) sum += hint.height();
    widest = std::max(widest, hint.width());
  }
  if (!isVisible()) {
    set_height(sum);
    set_width(widest);
    return;
  }
  // Compared with the capped sum, so a box already at its maximum is left alone: at height 100 and
  // maximum 100, a sum of 160 starts nothing.
  if (box_height != bounded(sum, box_maximum_height)) {
    height_animation->stop();
    if (height_animation->duration() != 0) {
      // Starting from the stored height lets a change in mid-animation go on from where the box
      // stands, without a jump.
      height_animation->setStartValue(box_height);
      height_animation->setEndValue(sum);
      height_animation->start();
    } else {
      // No animation runs here to report its end, so resized() is emitted by hand.
      set_height(sum);
      Q_EMIT resized();
    }
  }
  if (box_width != bounded(widest, box_maximum_width)) {
    width_animation->stop();
    width_animation->setStartValue(box_width);
    width_animation->setEndValue(widest);
    width_animation->start();
  }
}

QSize AnimatedBox::sizeHint() const { return QSize(box_width, box_height); }

void AnimatedBox::print(std::ostream& out) const { out << "AnimatedBox"; }

bool AnimatedBox::event(QEvent* event) {
  const bool result = QWidget::event(event);
  // Takes both the request posted by childEvent() and those Qt posts when a child's hint changes.
  if (event->type() == QEvent::LayoutRequest) adjust();
  return result;
}

bool AnimatedBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched->isWidgetType()) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::LayoutRequest:
      case QEvent::GraphicsSceneResize:
        adjust();
        update();
        updateGeometry();
        break;
      default:
        break;
    }
  } else if (auto* layout = qobject_cast<QLayout*>(watched)) {
    layout->invalidate();
  }
  return QWidget::eventFilter(watched, event);
}

void AnimatedBox::childEvent(QChildEvent* event) {
  QObject* child = event->child();
  if (event->type() == QEvent::ChildAdded &&
      (child->isWidgetType() || qobject_cast<QLayout*>(child) != nullptr)) {
    VIMO_LOG(3, "%s watches a new child", *this);
    child->installEventFilter(this);
    // A child is announced from inside its constructor: the sizes are
    // summed once it is whole, at the next layout request.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
  } else if (event->type() == QEvent::ChildRemoved) {
    // The child may be half destroyed: it is not touched, its filter goes
    // with it.
    VIMO_LOG(3, "%s lets a child go", *this);
    // Qt has already taken the child out of children() when it sends this event, so the sums cover
    // just those that remain.
    adjust();
  }
  QWidget::childEvent(event);
}

void AnimatedBox::resizeEvent(QResizeEvent* event) {
  const QSize box = event->size();
  const QList<QWidget*> children = shown_children(this);
  int total = 0;
  int growing = 0;
  for (QWidget* child : children) {
    total += child->sizeHint().height();
    if (is_growing(child)) ++growing;
  }
  // Negative while the box is shorter than its content, as during an animation. Hints of 30 and 50
  // in a box of 100 leave 20, so a growing second child gets 70; in a box of 60 it gets 30.
  const int free = box.height() - total;
  int y = 0;
  for (QWidget* child : children) {
    const QSize hint = child->sizeHint();
    int h = hint.height();
    if (growing > 0 && is_growing(child)) h += free / growing;
    h = std::max(h, 0);
    const QSizePolicy::Policy horizontal = child->sizePolicy().horizontalPolicy();
    int x = (box.width() - hint.width()) / 2;
    int w = hint.width();
    // A child too wide for the box is narrowed only if its policy lets it shrink; a narrower one
    // is widened only if it expands. Otherwise it keeps its hint, centred: in a box of 200, a hint
    // of 120 lands at x 40, and a fixed 260 at -30, overhanging both sides.
    if (hint.width() > box.width() ? (horizontal & QSizePolicy::ShrinkFlag) != 0
                                   : (horizontal & QSizePolicy::ExpandFlag) != 0) {
      x = 0;
      w = box.width();
    }
    // The resulting move and resize events come back through eventFilter() to adjust(), which sums
    // hints and not these geometries.
    child->setGeometry(x, y, w, h);
    y += h;
  }
  QWidget::resizeEvent(event);
}

void AnimatedBox::showEvent(QShowEvent* event) {
  updateGeometry();
  QWidget::showEvent(event);
}

void AnimatedBox::hideEvent(QHideEvent* event) {
  updateGeometry();
  QWidget::hideEvent(event);
}

}  // namespace vorn
