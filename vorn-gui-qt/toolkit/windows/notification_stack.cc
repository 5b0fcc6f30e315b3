#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"

#include <algorithm>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"
#include "vorn-gui-qt/toolkit/windows/popup.hh"

VIMO_LOG_COMPONENT("vorn.NotificationStack");

namespace vorn {
namespace {

std::unique_ptr<NotificationStack>& held_stack() {
  static std::unique_ptr<NotificationStack> stack;
  return stack;
}

/// The stack goes with the application object, before static destruction.
void release_stack() { held_stack().reset(); }

}  // namespace

NotificationStack* NotificationStack::instance() {
  std::unique_ptr<NotificationStack>& stack = held_stack();
  if (!stack) {
    stack = std::make_unique<NotificationStack>(default_max_visible, default_spacing);
    qAddPostRoutine(release_stack);
  }
  return stack.get();
}

NotificationStack::NotificationStack(int max_visible, int spacing, QObject* parent)
    : QObject(parent), max_visible(max_visible), spacing(spacing) {}

NotificationStack::~NotificationStack() {
  const QList<Popup*> left = std::exchange(stack, {});
  for (Popup* popup : left) {
    popup->disconnect(this);
    delete popup;
  }
}

MessagePopup* NotificationStack::show_message(const QString& title, const QString& text,
                                              int timeout_ms) {
  auto* popup = new MessagePopup(title, text, timeout_ms, QPixmap());
  add(popup);
  return popup;
}

void NotificationStack::add(Popup* popup) {
  if (popup == nullptr) return;
  connect(popup, &QObject::destroyed, this, &NotificationStack::forget);
  connect(popup, &Popup::clicked, this, &NotificationStack::popup_clicked);
  connect(popup, &Popup::pointer_left, this, &NotificationStack::pointer_left);
  stack.append(popup);
  if (popup->isHidden() && !placed.contains(popup)) queued.insert(popup);
  VIMO_LOG(3, "%s popups listed, %s waiting", stack.size(), queued.size());
  // A burst keeps its newest: the oldest of those that never showed go.
  for (Popup* listed : stack) {
    if (queued.size() <= default_max_waiting) break;
    if (!queued.contains(listed)) continue;
    VIMO_LOG(2, "too many popups wait: one goes unseen");
    queued.remove(listed);
    listed->deleteLater();
  }
  show_waiting();
}

void NotificationStack::show_waiting() {
  int shown = 0;
  for (const Popup* listed : stack)
    if (!listed->isHidden()) ++shown;
  // A popup shown meanwhile may be one of the queue (added twice).
  const QList<Popup*> listed = stack;
  for (Popup* popup : listed) {
    if (shown >= max_visible) break;
    if (!queued.remove(popup)) continue;
    popup->show();
    ++shown;
  }
  relayout();
}

bool NotificationStack::waiting(const Popup* popup) const { return queued.contains(popup); }

bool NotificationStack::pending(const Popup* popup) const {
  return stack.contains(const_cast<Popup*>(popup)) && (waiting(popup) || !popup->isHidden());
}

void NotificationStack::forget(QObject* popup) {
  // Compared by address only: the popup is being destroyed.
  stack.removeIf(
      [popup](const Popup* listed) { return static_cast<const QObject*>(listed) == popup; });
  placed.remove(popup);
  queued.remove(popup);
  show_waiting();
}

void NotificationStack::pointer_left() {
  // The leave comes before the enter of the popup the pointer went to:
  // that one's own leave closes the stack up.
  const QPoint at = QCursor::pos();
  for (const Popup* popup : stack)
    if (!popup->isHidden() && popup->geometry().contains(at)) return;
  relayout();
}

void NotificationStack::KeptArea::set(QObject* new_owner, std::function<QRect()> new_area) {
  owner = new_owner;
  area = new_owner != nullptr ? std::move(new_area) : std::function<QRect()>();
}

QRect NotificationStack::KeptArea::now() const {
  if (!owner || !area) return QRect();
  const QRect rect = area();
  return rect.isValid() && !rect.isEmpty() ? rect : QRect();
}

void NotificationStack::keep_clear_of(QObject* owner, std::function<QRect()> area) {
  clear.set(owner, std::move(area));
  relayout();
}

QRect NotificationStack::kept_clear() const { return clear.now(); }

void NotificationStack::forget_owner(const QObject* owner) {
  NotificationStack* stack = held_stack().get();
  if (stack == nullptr || owner == nullptr) return;
  if (stack->clear.owner == owner) stack->clear.reset();
  if (stack->beside.owner == owner) {
    stack->beside.owner->removeEventFilter(stack);
    stack->beside.reset();
  }
}

void NotificationStack::keep_beside(QObject* owner, std::function<QRect()> area) {
  if (beside.owner) beside.owner->removeEventFilter(this);
  beside.set(owner, std::move(area));
  // A window's first show may come before it is placed: the popups shown
  // meanwhile follow it when it moves.
  if (owner != nullptr && owner->isWidgetType()) owner->installEventFilter(this);
  relayout();
}

bool NotificationStack::eventFilter(QObject* watched, QEvent* event) {
  if (watched == beside.owner) {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::Move:
      case QEvent::Resize:
        relayout();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void NotificationStack::relayout() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QRect below = clear.now();
  const QRect left_of = beside.now();
  // A hidden one waits for its deletion and takes no place.
  const bool held = std::any_of(stack.cbegin(), stack.cend(), [](const Popup* popup) {
    return !popup->isHidden() && popup->pointer_resting();
  });
  int y = area.top();
  if (held)
    for (const Popup* popup : stack)
      if (!popup->isHidden() && placed.contains(popup))
        y = std::max(y, popup->geometry().bottom() + 1);
  for (Popup* popup : stack) {
    if (popup->isHidden() || (held && placed.contains(popup))) continue;
    y += spacing;
    int x = area.right() + 1 - spacing - popup->width();
    // A tray the available area does not leave out: the popup goes below
    // its icon, so that the icon stays in sight and in reach.
    if (!below.isNull() && QRect(x, y, popup->width(), popup->height()).intersects(below))
      y = below.bottom() + 1 + spacing;
    // An open window there keeps its content in sight: the popup goes to
    // its left.
    if (!left_of.isNull() && QRect(x, y, popup->width(), popup->height()).intersects(left_of))
      x = std::max(area.left() + spacing, left_of.left() - spacing - popup->width());
    popup->move(x, y);
    placed.insert(popup);
    y += popup->height();
  }
}

}  // namespace vorn
