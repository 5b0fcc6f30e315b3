// The shortcuts page with the hub's real global shortcuts on an X server.
#include <gtest/gtest.h>

#include <memory>

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/platform/global_shortcut.hh"
#include "vorn-gui-qt/platform/tests/x11/x11_helpers.hh"
#include "vorn-gui-qt/settings/window/shortcut_edit.hh"
#include "vorn-gui-qt/settings/window/shortcuts_page.hh"

namespace {

using vorn::GlobalShortcut;
using vorn::ShortcutsPage;
using vorn_x11_test::OtherClient;
using vorn_x11_test::wait_for;
using vorn_x11_test::xdotool;

void press(const char* keys) { xdotool({QStringLiteral("key"), QString::fromLatin1(keys)}); }

QKeySequence sequence(const char* text) {
  return QKeySequence(QString::fromLatin1(text), QKeySequence::PortableText);
}

// A hub on a scratch home, its two shortcuts registered as the tray panel
// does at start, and the page in a window with one more field to move the
// focus to.
class ShortcutsPageX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    group().remove(vorn::keys::first_shortcut);
    group().remove(vorn::keys::second_shortcut);
    hub = std::make_unique<vorn::State>();
  }
  void TearDown() override {
    window.reset();
    hub.reset();
    group().remove(vorn::keys::first_shortcut);
    group().remove(vorn::keys::second_shortcut);
  }

  static vorn::SettingsGroup& group() { return vorn::settings()[vorn::keys::shortcut_group]; }

  void open_page() {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    page = new ShortcutsPage(hub.get(), window.get());
    other_field = new QLineEdit(window.get());
    layout->addWidget(page);
    layout->addWidget(other_field);
    vorn_x11_test::focus_window(window.get());
  }

  void focus(QWidget* widget) {
    widget->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(wait_for([&] { return widget->hasFocus(); }));
  }

  QTemporaryDir home;
  std::unique_ptr<vorn::State> hub;
  std::unique_ptr<QWidget> window;
  ShortcutsPage* page = nullptr;
  QLineEdit* other_field = nullptr;
};

// While a field has the focus, pressing the combination records it there
// instead of triggering the shortcut; once the focus is elsewhere the
// shortcut works again.
TEST_F(ShortcutsPageX11, AFocusedFieldRecordsTheCombinationInsteadOfTriggering) {
  ASSERT_TRUE(hub->set_first_shortcut(QString()));
  ASSERT_TRUE(hub->set_second_shortcut(QString()));
  QSignalSpy first_pressed(hub->first_shortcut(), &GlobalShortcut::activated);
  QSignalSpy second_pressed(hub->second_shortcut(), &GlobalShortcut::activated);
  open_page();
  EXPECT_FALSE(page->first_editor()->is_broken());

  focus(page->first_editor());
  press("super+shift+s");  // the default of the first shortcut
  press("ctrl+alt+k");
  EXPECT_TRUE(
      wait_for([&] { return page->first_editor()->text() == QStringLiteral("Ctrl+Alt+K"); }));
  EXPECT_EQ(QStringLiteral("Ctrl+Alt+K"), group().get(vorn::keys::first_shortcut).toString());
  press("ctrl+alt+k");
  QTest::qWait(300);
  EXPECT_EQ(0, first_pressed.count());
  // The other shortcut is not affected by the first field's focus.
  press("super+shift+f");
  EXPECT_TRUE(wait_for([&] { return second_pressed.count() == 1; }));

  focus(other_field);
  press("ctrl+alt+k");
  EXPECT_TRUE(wait_for([&] { return first_pressed.count() == 1; }));
  // The old combination was given back.
  OtherClient other;
  EXPECT_TRUE(other.grab(sequence("Meta+Shift+S")));
}

TEST_F(ShortcutsPageX11, TheOtherShortcutsCombinationIsRefused) {
  ASSERT_TRUE(hub->set_first_shortcut(QString()));
  ASSERT_TRUE(hub->set_second_shortcut(QString()));
  open_page();
  focus(page->second_editor());
  // From the keyboard the first shortcut takes the combination before any
  // window: the field gets it as a desktop without grabs would give it.
  QTest::keyClick(page->second_editor(), Qt::Key_S, Qt::MetaModifier | Qt::ShiftModifier);
  EXPECT_TRUE(page->message_label()->text().contains(QStringLiteral("other Tolvane shortcut")));
  EXPECT_EQ(vorn::keys::second_shortcut_default, page->second_editor()->text());
  EXPECT_FALSE(group().exists(vorn::keys::second_shortcut) &&
               group().get(vorn::keys::second_shortcut).toString() !=
                   vorn::keys::second_shortcut_default);
  focus(other_field);
  QSignalSpy second_pressed(hub->second_shortcut(), &GlobalShortcut::activated);
  press("super+shift+f");
  EXPECT_TRUE(wait_for([&] { return second_pressed.count() == 1; }));
}

// A combination another program holds: the field goes back, says why, and
// the previous combination keeps working.
TEST_F(ShortcutsPageX11, ACombinationAnotherProgramHoldsIsRefusedAndTheOldOneStays) {
  ASSERT_TRUE(hub->set_first_shortcut(QString()));
  OtherClient other;
  ASSERT_TRUE(other.grab(sequence("Ctrl+Alt+J")));
  open_page();
  // The other program's grab takes the key before any window: the field
  // gets it as from the keyboard of a desktop without that grab.
  QTest::keyClick(page->first_editor(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(vorn::keys::first_shortcut_default, page->first_editor()->text());
  EXPECT_TRUE(
      page->message_label()->text().contains(QStringLiteral("Ctrl+Alt+J could not be registered")))
      << page->message_label()->text().toStdString();
  EXPECT_FALSE(page->first_editor()->is_broken());
  EXPECT_NE(QStringLiteral("Ctrl+Alt+J"), group().get(vorn::keys::first_shortcut).toString());
  QSignalSpy first_pressed(hub->first_shortcut(), &GlobalShortcut::activated);
  focus(other_field);
  press("super+shift+s");
  EXPECT_TRUE(wait_for([&] { return first_pressed.count() == 1; }));
}

// A stored combination that another program took meanwhile: the field says
// it does not work instead of pretending.
TEST_F(ShortcutsPageX11, AShortcutThatNoLongerRegistersIsShown) {
  OtherClient other;
  ASSERT_TRUE(other.grab(sequence("Meta+Shift+S")));
  EXPECT_FALSE(hub->set_first_shortcut(QString()));
  ASSERT_TRUE(hub->set_second_shortcut(QString()));
  open_page();
  EXPECT_TRUE(page->first_editor()->is_broken());
  EXPECT_FALSE(page->second_editor()->is_broken());
  EXPECT_TRUE(page->message_label()->text().contains(QStringLiteral("Meta+Shift+S does not work")))
      << page->message_label()->text().toStdString();
  // Choosing another combination mends it.
  focus(page->first_editor());
  press("ctrl+alt+m");
  EXPECT_TRUE(wait_for([&] { return !page->first_editor()->is_broken(); }));
  EXPECT_EQ(QStringLiteral("Ctrl+Alt+M"), group().get(vorn::keys::first_shortcut).toString());
}

// The combination is lost while its field has the focus (the shortcut is
// off then): leaving the field shows it.
TEST_F(ShortcutsPageX11, ACombinationLostWhileEditingIsShownOnLeaving) {
  ASSERT_TRUE(hub->set_second_shortcut(QString()));
  ASSERT_TRUE(hub->set_first_shortcut(QString()));
  open_page();
  focus(page->second_editor());
  OtherClient other;
  ASSERT_TRUE(other.grab(sequence("Meta+Shift+F")));
  focus(other_field);
  EXPECT_TRUE(page->second_editor()->is_broken());
  EXPECT_TRUE(page->message_label()->text().contains(QStringLiteral("Meta+Shift+F does not work")));
}

// Closing the window while a field has the focus leaves the shortcut on.
TEST_F(ShortcutsPageX11, ClosingThePageWhileEditingSwitchesTheShortcutBackOn) {
  ASSERT_TRUE(hub->set_first_shortcut(QString()));
  open_page();
  focus(page->first_editor());
  EXPECT_FALSE(hub->first_shortcut()->is_enabled());
  window.reset();
  EXPECT_TRUE(hub->first_shortcut()->is_enabled());
  QSignalSpy first_pressed(hub->first_shortcut(), &GlobalShortcut::activated);
  press("super+shift+s");
  EXPECT_TRUE(wait_for([&] { return first_pressed.count() == 1; }));
}

}  // namespace
