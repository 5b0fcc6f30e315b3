/*
 * Checks the field that records a key combination, one key event at a time and without a page
 * around it. A press either becomes the field's text, is swallowed without effect, or is refused
 * with the missing_modifier signal. The field also remembers one earlier combination, which
 * revert() brings back, and can be marked as broken with a tooltip. Signal spies count the changes
 * and refusals, so a needless textChanged fails a test just as a wrong text does.
 */
#include "vorn-gui-qt/settings/window/shortcut_edit.hh"

#include <gtest/gtest.h>

#include "qt_printers.hh"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>

namespace {

using vorn::ShortcutEdit;

struct Press {
  int key;
  Qt::KeyboardModifiers modifiers;
  // The text the key event carries. It may be empty or a control character, as for F5 or Ctrl+S,
  // so the shown combination has to come from key and modifiers.
  const char* text;
};

// Sends one key press; whether the field accepted it.
bool press(ShortcutEdit& field, const Press& key) {
  QKeyEvent event(QEvent::KeyPress, key.key, key.modifiers, QString::fromUtf8(key.text));
  // A new event counts as accepted. Clearing that first means a true result can only come from the
  // field itself.
  event.ignore();
  QApplication::sendEvent(&field, &event);
  return event.isAccepted();
}

TEST(ShortcutEdit, ShowsTheGivenTextAsItIs) {
  ShortcutEdit field(QStringLiteral("Meta+Shift+S"), nullptr);
  EXPECT_EQ(QStringLiteral("Meta+Shift+S"), field.text());
  EXPECT_EQ(QKeySequence(QStringLiteral("Meta+Shift+S")), field.current_sequence());
  // Before any key press both sequences are the starting one.
  EXPECT_EQ(field.current_sequence(), field.previous_sequence());
}

TEST(ShortcutEdit, TakesCombinationsAndRefusesPlainKeys) {
  // The rows fix three outcomes. Esc and a modifier pressed alone change nothing and raise no
  // complaint, a key without modifier is refused with the signal, and the rest are taken. The
  // keypad counts as a modifier of its own: its 5 gives "Num+5", and in "Ctrl+Num++" the last plus
  // is the key.
  const struct {
    const char* name;
    Press key;
    const char* shown;  // after the press; the start is "Ctrl+Q"
    bool missing_modifier;
  } rows[] = {
      {"Esc", {Qt::Key_Escape, Qt::NoModifier, "\x1b"}, "Ctrl+Q", false},
      {"plain letter", {Qt::Key_A, Qt::NoModifier, "a"}, "Ctrl+Q", true},
      {"function key", {Qt::Key_F5, Qt::NoModifier, ""}, "Ctrl+Q", true},
      {"Return", {Qt::Key_Return, Qt::NoModifier, "\r"}, "Ctrl+Q", true},
      {"Ctrl alone", {Qt::Key_Control, Qt::ControlModifier, ""}, "Ctrl+Q", false},
      {"Shift alone", {Qt::Key_Shift, Qt::ShiftModifier, ""}, "Ctrl+Q", false},
      {"Alt alone", {Qt::Key_Alt, Qt::AltModifier, ""}, "Ctrl+Q", false},
      {"Super alone", {Qt::Key_Super_L, Qt::MetaModifier, ""}, "Ctrl+Q", false},
      {"keypad digit", {Qt::Key_5, Qt::KeypadModifier, "5"}, "Num+5", false},
      {"keypad plus with Ctrl",
       {Qt::Key_Plus, Qt::KeypadModifier | Qt::ControlModifier, "+"},
       "Ctrl+Num++",
       false},
      {"Ctrl+letter", {Qt::Key_S, Qt::ControlModifier, "\x13"}, "Ctrl+S", false},
      {"Super+Shift+letter",
       {Qt::Key_S, Qt::MetaModifier | Qt::ShiftModifier, "S"},
       "Meta+Shift+S",
       false},
      // A function key with a modifier brings no text, and is a combination.
      {"Ctrl+F5", {Qt::Key_F5, Qt::ControlModifier, ""}, "Ctrl+F5", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new field for each row, so no row inherits the text or the previous sequence of the one
    // before.
    ShortcutEdit field(QStringLiteral("Ctrl+Q"), nullptr);
    QSignalSpy refused(&field, &ShortcutEdit::missing_modifier);
    QSignalSpy changed(&field, &QLineEdit::textChanged);
    // Even a refused key must be accepted, or Qt would pass it on to the parent widget, where
    // Escape, for one, may have another meaning.
    EXPECT_TRUE(press(field, row.key));
    EXPECT_EQ(QString::fromUtf8(row.shown), field.text());
    EXPECT_EQ(row.missing_modifier ? 1 : 0, refused.count());
    EXPECT_EQ(field.text() == QStringLiteral("Ctrl+Q") ? 0 : 1, changed.count());
  }
}

TEST(ShortcutEdit, RevertGoesBackOneCombination) {
  ShortcutEdit field(QStringLiteral("Ctrl+Q"), nullptr);
  QSignalSpy changed(&field, &QLineEdit::textChanged);
  press(field, {Qt::Key_A, Qt::ControlModifier, "\x01"});
  // Only one step is kept: after this press the previous combination is Ctrl+A, and Ctrl+Q can no
  // longer be reached.
  press(field, {Qt::Key_B, Qt::ControlModifier, "\x02"});
  EXPECT_EQ(QStringLiteral("Ctrl+B"), field.text());
  field.revert();
  EXPECT_EQ(QStringLiteral("Ctrl+A"), field.text());
  // The previous combination stays: a second revert shows it again.
  field.revert();
  EXPECT_EQ(QStringLiteral("Ctrl+A"), field.text());
  press(field, {Qt::Key_C, Qt::ControlModifier, "\x03"});
  EXPECT_EQ(QStringLiteral("Ctrl+C"), field.text());
  // The revert dropped Ctrl+B, so Ctrl+C follows Ctrl+A and not Ctrl+B.
  EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+A")), field.previous_sequence());
  field.revert();
  EXPECT_EQ(QStringLiteral("Ctrl+A"), field.text());
  // Ctrl+A, Ctrl+B, revert, Ctrl+C, revert: a change each, the second
  // revert showing the same text changes nothing.
  EXPECT_EQ(5, changed.count());
}

TEST(ShortcutEdit, IgnoresKeysWhileDisabled) {
  ShortcutEdit field(QStringLiteral("Ctrl+Q"), nullptr);
  QSignalSpy refused(&field, &ShortcutEdit::missing_modifier);
  field.setEnabled(false);
  // A disabled field leaves the event unaccepted, the opposite of the refused keys above, which
  // are swallowed.
  EXPECT_FALSE(press(field, {Qt::Key_S, Qt::ControlModifier, "\x13"}));
  EXPECT_FALSE(press(field, {Qt::Key_A, Qt::NoModifier, "a"}));
  EXPECT_EQ(QStringLiteral("Ctrl+Q"), field.text());
  EXPECT_EQ(0, refused.count());
}

TEST(ShortcutEdit, MarksACombinationThatDoesNotWork) {
  ShortcutEdit field(QStringLiteral("Ctrl+Q"), nullptr);
  const QColor normal = field.palette().color(QPalette::Text);
  field.set_broken(true, QStringLiteral("taken"));
  EXPECT_TRUE(field.is_broken());
  EXPECT_NE(normal, field.palette().color(QPalette::Text));
  EXPECT_EQ(QStringLiteral("taken"), field.toolTip());
  // Leaving out the text must clear the old tooltip too, along with the colour.
  field.set_broken(false);
  EXPECT_EQ(normal, field.palette().color(QPalette::Text));
  EXPECT_TRUE(field.toolTip().isEmpty());
}

}  // namespace
