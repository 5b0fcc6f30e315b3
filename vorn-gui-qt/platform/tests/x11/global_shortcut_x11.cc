// The global shortcuts on a real X server, pressed with xdotool.
#include <gtest/gtest.h>

#include <memory>

#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "vorn-gui-qt/platform/global_shortcut.hh"
#include "x11_helpers.hh"

namespace {

using vorn::GlobalShortcut;
using vorn_x11_test::OtherClient;
using vorn_x11_test::wait_for;
using vorn_x11_test::xdotool;

QKeySequence sequence(const char* text) {
  return QKeySequence(QString::fromLatin1(text), QKeySequence::PortableText);
}

void press(const char* keys) { xdotool({QStringLiteral("key"), QString::fromLatin1(keys)}); }

class GlobalShortcutX11 : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(QStringLiteral("xcb"), QGuiApplication::platformName()); }
};

TEST_F(GlobalShortcutX11, APressOfTheCombinationActivatesIt) {
  const struct {
    const char* sequence;
    const char* pressed;
    const char* not_it;
  } rows[] = {
      {"Meta+Shift+S", "super+shift+s", "super+s"},
      {"Ctrl+Alt+T", "ctrl+alt+t", "ctrl+t"},
      {"Ctrl+F5", "ctrl+F5", "F5"},
      {"Alt+Shift+1", "alt+shift+1", "alt+1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sequence);
    GlobalShortcut shortcut(nullptr);
    QSignalSpy activated(&shortcut, &GlobalShortcut::activated);
    ASSERT_TRUE(shortcut.set_key_sequence(sequence(row.sequence)));
    EXPECT_TRUE(shortcut.is_grabbed());
    press(row.pressed);
    EXPECT_TRUE(wait_for([&] { return activated.count() == 1; }));
    press(row.not_it);
    QTest::qWait(200);
    EXPECT_EQ(1, activated.count());
  }
}

TEST_F(GlobalShortcutX11, WorksWithCapsLockAndNumLockOn) {
  GlobalShortcut shortcut(nullptr);
  QSignalSpy activated(&shortcut, &GlobalShortcut::activated);
  ASSERT_TRUE(shortcut.set_key_sequence(sequence("Ctrl+Alt+K")));
  const char* locks[] = {"Caps_Lock", "Num_Lock"};
  int expected = 0;
  for (const char* lock : locks) {
    SCOPED_TRACE(lock);
    press(lock);  // on
    press("ctrl+alt+k");
    EXPECT_TRUE(wait_for([&] { return activated.count() == expected + 1; }));
    ++expected;
  }
  // Both on at once.
  press("ctrl+alt+k");
  EXPECT_TRUE(wait_for([&] { return activated.count() == expected + 1; }));
  for (const char* lock : locks) press(lock);  // off again
}

// A disabled shortcut lets the combination through to the focused window.
TEST_F(GlobalShortcutX11, ADisabledShortcutLetsTheKeysThrough) {
  GlobalShortcut shortcut(nullptr);
  QSignalSpy activated(&shortcut, &GlobalShortcut::activated);
  ASSERT_TRUE(shortcut.set_key_sequence(sequence("Ctrl+Alt+U")));
  QLineEdit field;
  QString seen;
  QObject::connect(&field, &QLineEdit::textChanged, [&](const QString& text) { seen = text; });
  vorn_x11_test::focus_window(&field);
  shortcut.set_enabled(false);
  EXPECT_FALSE(shortcut.is_grabbed());
  press("ctrl+alt+u");
  press("x");
  EXPECT_TRUE(wait_for([&] { return seen == QStringLiteral("x"); }));
  EXPECT_EQ(0, activated.count());
  shortcut.set_enabled(true);
  EXPECT_TRUE(shortcut.is_grabbed());
  press("ctrl+alt+u");
  EXPECT_TRUE(wait_for([&] { return activated.count() == 1; }));
}

TEST_F(GlobalShortcutX11, ACombinationAnotherProgramHoldsIsRefused) {
  OtherClient other;
  ASSERT_TRUE(other.grab(sequence("Ctrl+Alt+G")));
  GlobalShortcut shortcut(nullptr);
  EXPECT_FALSE(shortcut.set_key_sequence(sequence("Ctrl+Alt+G")));
  EXPECT_FALSE(shortcut.is_grabbed());
  // Nothing of the refused grab stays: the other program's keys work on,
  // and another combination is taken.
  EXPECT_TRUE(shortcut.set_key_sequence(sequence("Ctrl+Alt+H")));
  other.release();
  EXPECT_TRUE(shortcut.set_key_sequence(sequence("Ctrl+Alt+G")));
}

// Grabs go with their shortcut, and a new combination frees the old one.
TEST_F(GlobalShortcutX11, GrabsGoWithTheShortcut) {
  OtherClient other;
  {
    GlobalShortcut shortcut(nullptr);
    ASSERT_TRUE(shortcut.set_key_sequence(sequence("Ctrl+Alt+Y")));
    EXPECT_FALSE(other.grab(sequence("Ctrl+Alt+Y")));
    ASSERT_TRUE(shortcut.set_key_sequence(sequence("Ctrl+Alt+Z")));
    EXPECT_TRUE(other.grab(sequence("Ctrl+Alt+Y")));
    other.release();
    EXPECT_FALSE(other.grab(sequence("Ctrl+Alt+Z")));
  }
  EXPECT_TRUE(other.grab(sequence("Ctrl+Alt+Z")));
}

TEST_F(GlobalShortcutX11, KeysWithoutAnXFormAreRefused) {
  GlobalShortcut shortcut(nullptr);
  EXPECT_FALSE(shortcut.set_key_sequence(QKeySequence()));
  EXPECT_FALSE(shortcut.set_key_sequence(QKeySequence(Qt::CTRL | Qt::Key_VolumeUp)));
}

}  // namespace
