/*
 * Checks how the shortcuts page joins its two editors, the hub and the stored settings when the
 * desktop refuses every combination. A key pressed in an editor must end with the old text back in
 * place, the old value still stored and the editor marked as broken. The tests write and read the
 * settings group directly, so they see what is really stored and not only what the page shows.
 */
#include "vorn-gui-qt/settings/window/shortcuts_page.hh"

#include <gtest/gtest.h>

#include "qt_printers.hh"

#include <memory>

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/platform/global_shortcut.hh"
#include "vorn-gui-qt/settings/window/shortcut_edit.hh"

namespace {

using vorn::ShortcutsPage;

// Here (offscreen, as on Wayland) the desktop takes no global shortcut.
class ShortcutsPageOffscreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    // Both keys are cleared before and after each test, so a combination stored by one cannot show
    // up as another's starting text.
    group().remove(vorn::keys::first_shortcut);
    group().remove(vorn::keys::second_shortcut);
    hub = std::make_unique<vorn::State>();
  }
  void TearDown() override {
    hub.reset();
    group().remove(vorn::keys::first_shortcut);
    group().remove(vorn::keys::second_shortcut);
  }
  static vorn::SettingsGroup& group() { return vorn::settings()[vorn::keys::shortcut_group]; }

  QTemporaryDir home;
  std::unique_ptr<vorn::State> hub;
};

TEST_F(ShortcutsPageOffscreen, ShowsTheDefaultsAndThatTheyDoNotWork) {
  // Both attempts fail before the page exists, so the page has to learn of the failure when it is
  // built.
  EXPECT_FALSE(hub->set_first_shortcut(QString()));
  EXPECT_FALSE(hub->set_second_shortcut(QString()));
  ShortcutsPage page(hub.get(), nullptr);
  EXPECT_EQ(vorn::keys::first_shortcut_default, page.first_editor()->text());
  EXPECT_EQ(vorn::keys::second_shortcut_default, page.second_editor()->text());
  EXPECT_TRUE(page.first_editor()->is_broken());
  EXPECT_TRUE(page.second_editor()->is_broken());
  EXPECT_TRUE(page.message_label()->text().contains(QStringLiteral("does not work")))
      << page.message_label()->text().toStdString();
}

TEST_F(ShortcutsPageOffscreen, ACombinationTheDesktopRefusesIsNotStored) {
  // Stored past the hub, and before the page is built, since the page reads its starting text
  // then.
  group().set(vorn::keys::first_shortcut, QStringLiteral("Ctrl+Alt+1"));
  ShortcutsPage page(hub.get(), nullptr);
  EXPECT_EQ(QStringLiteral("Ctrl+Alt+1"), page.first_editor()->text());
  // Ctrl+Alt+K is a valid combination for the editor; it is the desktop that turns it down, so the
  // page has to put Ctrl+Alt+1 back.
  QTest::keyClick(page.first_editor(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(QStringLiteral("Ctrl+Alt+1"), page.first_editor()->text());
  EXPECT_EQ(QStringLiteral("Ctrl+Alt+1"), group().get(vorn::keys::first_shortcut).toString());
  EXPECT_TRUE(page.first_editor()->is_broken());
}

TEST_F(ShortcutsPageOffscreen, AKeyWithoutModifierIsExplained) {
  ShortcutsPage page(hub.get(), nullptr);
  QTest::keyClick(page.second_editor(), Qt::Key_A);
  EXPECT_EQ(QStringLiteral("A shortcut needs Ctrl, Alt, Shift or Super."),
            page.message_label()->text());
  EXPECT_EQ(vorn::keys::second_shortcut_default, page.second_editor()->text());
}

}  // namespace
