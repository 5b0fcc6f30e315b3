/*
 * Checks the settings window as a frame: which pages it holds, how its header is painted, how
 * buttons react to the pointer, where focus may go and what Escape does. Each test starts with a
 * new hub and a window built on it, while HOME points into a temporary folder. The checks read the
 * widgets back through the window's accessors or a grabbed picture, and send pointer and key
 * events straight to the widgets. The window works on the hub by raw pointer, so the hub is made
 * first and dropped last.
 */
#include "vorn-gui-qt/settings/window/settings_window.hh"

#include <gtest/gtest.h>

#include "qt_printers.hh"

#include <memory>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/settings/window/general_page.hh"
#include "vorn-gui-qt/settings/window/profile_page.hh"
#include "vorn-gui-qt/settings/window/settings_widgets.hh"
#include "vorn-gui-qt/settings/window/shortcut_edit.hh"
#include "vorn-gui-qt/settings/window/shortcuts_page.hh"

namespace {

using vorn::SettingsWindow;

// A hub that signs nobody in is enough for the window's frame.
class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here leaves hub and window null and skips the test body; TearDown still
    // runs, and resetting null pointers does nothing.
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    hub = std::make_unique<vorn::State>();
    window = std::make_unique<SettingsWindow>(hub.get(), nullptr);
  }
  void TearDown() override {
    // The window goes before the hub, because it was given the hub as a raw pointer.
    window.reset();
    hub.reset();
  }

  QTemporaryDir home;
  std::unique_ptr<vorn::State> hub;
  std::unique_ptr<SettingsWindow> window;
};

TEST_F(SettingsWindowTest, HoldsTheThreePagesGeneralFirst) {
  vorn::SettingsTabWidget* tabs = window->tab_widget();
  ASSERT_EQ(3, tabs->count());
  EXPECT_EQ(window->general_page(), tabs->widget(0));
  EXPECT_EQ(window->profile_page(), tabs->widget(1));
  EXPECT_EQ(window->shortcuts_page(), tabs->widget(2));
  EXPECT_EQ(QStringLiteral("General"), tabs->tabText(0));
  EXPECT_EQ(QStringLiteral("Profile"), tabs->tabText(1));
  EXPECT_EQ(QStringLiteral("Shortcut keys"), tabs->tabText(2));
  EXPECT_EQ(0, tabs->currentIndex());
}

TEST_F(SettingsWindowTest, KeepsItsColouredHeaderAtEveryWidth) {
  window->show();
  for (int width : {560, 720, 1100}) {
    SCOPED_TRACE(width);
    window->resize(width, 600);
    // The resize has to be worked off before the height is read and the picture is taken.
    QApplication::processEvents();
    EXPECT_EQ(vorn::settings_header_height, window->tab_widget()->tabBar()->height());
    // In a picture 560 pixels wide the right-hand points lie at x = 556, four pixels in from the
    // edge.
    QImage picture = window->grab().toImage();
    // Both ends of the band, outside any tab, show the header colour.
    for (QPoint point : {QPoint(3, 3), QPoint(picture.width() - 4, 3),
                         QPoint(picture.width() - 4, vorn::settings_header_height - 4)})
      EXPECT_EQ(vorn::settings_header_colour.rgb(), picture.pixel(point))
          << point.x() << "," << point.y();
  }
}

TEST_F(SettingsWindowTest, ButtonsShowAHandUnderThePointerEvenDisabled) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    // The window is the parent and deletes the button, so neither pass of the loop has to.
    auto* button = vorn::settings_button(QStringLiteral("Change"), window.get());
    button->setEnabled(enabled);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // sendEvent delivers at once, so the cursor can be checked on the next line without a real
    // pointer.
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(Qt::PointingHandCursor, button->cursor().shape());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(Qt::ArrowCursor, button->cursor().shape());
  }
}

TEST_F(SettingsWindowTest, FocusGoesToFieldsOnlyNeverToPagesOrButtons) {
  // The casts give the list one element type; three different page types would not compile here.
  for (QWidget* page : {static_cast<QWidget*>(window->general_page()),
                        static_cast<QWidget*>(window->profile_page()),
                        static_cast<QWidget*>(window->shortcuts_page())}) {
    EXPECT_EQ(Qt::NoFocus, page->focusPolicy());
    for (auto* button : page->findChildren<vorn::SettingsButton*>())
      EXPECT_EQ(Qt::NoFocus, button->focusPolicy());
  }
  // The other half of the rule: without these two checks, a window that refused focus everywhere
  // would pass.
  EXPECT_NE(Qt::NoFocus, window->general_page()->device_name_field()->focusPolicy());
  EXPECT_NE(Qt::NoFocus, window->shortcuts_page()->first_editor()->focusPolicy());
}

// Without a signed-in user the profile cannot be changed, and says so.
TEST_F(SettingsWindowTest, ProfileWithoutSignInOffersNothingToChange) {
  vorn::ProfilePage* profile = window->profile_page();
  EXPECT_FALSE(profile->fullname_field()->isEnabled());
  EXPECT_FALSE(profile->handle_field()->isEnabled());
  for (auto* button : profile->findChildren<vorn::SettingsButton*>())
    EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(QStringLiteral("Sign in to change your profile."), profile->message_label()->text());
}

TEST_F(SettingsWindowTest, EscapeOnlyHidesTheWindow) {
  window->show();
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  // Showing the same object again proves that Escape did not delete it, which would leave the
  // fixture's pointer dangling.
  window->show();
  EXPECT_TRUE(window->isVisible());
}

}  // namespace
