#include "vorn-gui-qt/settings/window/shortcut_edit.hh"

#include <QKeyEvent>
#include <QPalette>

#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vorn.ShortcutEdit");

namespace vorn {

namespace {

const QColor broken_text(200, 30, 30);

// Keys that only modify others: pressed alone they are no combination.
bool is_modifier_key(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_unknown:
    case 0:
      return true;
    default:
      return false;
  }
}

}  // namespace

ShortcutEdit::ShortcutEdit(const QString& text, QWidget* parent)
    : QLineEdit(text, parent),
      previous(text, QKeySequence::PortableText),
      current(text, QKeySequence::PortableText),
      normal_text(palette().color(QPalette::Text)) {
  setEnabled(true);
}

void ShortcutEdit::keyPressEvent(QKeyEvent* event) {
  if (!isEnabled()) return;
  event->accept();
  if (event->key() == Qt::Key_Escape) return;
  // A modifier pressed alone is the start of a combination. It comes first:
  // Qt reports a modifier key's own press without its modifier bit.
  if (is_modifier_key(event->key())) return;
  if (event->modifiers() == Qt::NoModifier) {
    VIMO_LOG(3, "key %s without modifier", event->key());
    Q_EMIT missing_modifier();
    return;
  }
  previous = current;
  current = QKeySequence(QKeyCombination(event->modifiers(), static_cast<Qt::Key>(event->key())));
  VIMO_LOG(3, "recorded %s", current.toString(QKeySequence::PortableText).toStdString());
  show_current();
}

void ShortcutEdit::revert() {
  current = previous;
  show_current();
}

void ShortcutEdit::set_broken(bool is_broken, const QString& why) {
  broken = is_broken;
  QPalette colours = palette();
  colours.setColor(QPalette::Text, broken ? broken_text : normal_text);
  setPalette(colours);
  setToolTip(broken ? why : QString());
}

void ShortcutEdit::show_current() { setText(current.toString(QKeySequence::PortableText)); }

}  // namespace vorn
