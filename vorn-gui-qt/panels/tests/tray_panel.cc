// The tray panel against the real hub and engine: where it goes, its tray
// looks, its keys and menus, files handed over, and the pictures it sends.
#include "vorn-gui-qt/panels/tray/tray_panel.hh"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "engine/facade/api.hh"
#include "panel_fixture.hh"
#include "vimo/core/environment.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/app/tray_icon.hh"
#include "vorn-gui-qt/app/update/updater.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/hub/models/transaction_model.hh"
#include "vorn-gui-qt/panels/recipients/search_field.hh"
#include "vorn-gui-qt/panels/send/file_item.hh"
#include "vorn-gui-qt/panels/send/files_panel.hh"
#include "vorn-gui-qt/panels/send/send_view.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/panels/tray/about_window.hh"
#include "vorn-gui-qt/panels/tray/main_panel.hh"
#include "vorn-gui-qt/panels/tray/missing_folder.hh"
#include "vorn-gui-qt/panels/tray/picture_store.hh"
#include "vorn-gui-qt/platform/global_shortcut.hh"
#include "vorn-gui-qt/settings/screenshot_overlay.hh"
#include "vorn-gui-qt/settings/window/general_page.hh"
#include "vorn-gui-qt/settings/window/profile_page.hh"
#include "vorn-gui-qt/settings/window/settings_window.hh"
#include "vorn-gui-qt/toolkit/animation/collapsing_panel.hh"
#include "vorn-gui-qt/toolkit/animation/list_widget.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"
#include "vorn-gui-qt/toolkit/widgets/page_indicator.hh"
#include "vorn-gui-qt/toolkit/widgets/tab.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"
#include "vorn-gui-qt/toolkit/windows/popup.hh"

namespace {

namespace bfs = boost::filesystem;
namespace status = vorn::status;
using vorn::TrayPanel;
using vorn_test::PanelFixture;

// Checks the pure geometry of TrayPanel::placement() with made-up rectangles, so no window or
// screen is needed.
TEST(TrayPlacement, CentredOnTheIconKeptInsideAndBesideIt) {
  // Rectangles count their right and bottom edges in (QRect::right).
  const QRect screen(0, 0, 1600, 1000);
  const QSize panel(330, 420);
  struct Row {
    // One case: the icon's rectangle, the area the panel may use, the panel's size, and the top
    // left corner expected back.
    const char* name;
    QRect icon;
    QRect available;
    QSize size;
    QPoint at;
  };
  // The top right row worked through: the icon covers x 1570 to 1593, centre 1581, so a centred
  // panel would start at 1416 and run past the last column, 1599. It is pushed left to 1599 - 330
  // - 5 = 1264. The icon's last row is 23, so the panel starts at 24 + 5 = 29. At the bottom,
  // leaving the tray out of the area moves the panel up one pixel, from 551 to 550, because 975 is
  // the area's last row. A panel too tall for the area keeps its top edge in view.
  const Row rows[] = {
      {"top right", QRect(1570, 0, 24, 24), screen, panel, QPoint(1599 - 330 - 5, 24 + 5)},
      {"top left", QRect(2, 0, 24, 24), screen, panel, QPoint(5, 24 + 5)},
      {"top right, the tray left out", QRect(1570, 0, 24, 24), QRect(0, 24, 1600, 976), panel,
       QPoint(1599 - 330 - 5, 24 + 5)},
      {"bottom middle", QRect(790, 976, 24, 24), screen, panel, QPoint(801 - 165, 976 - 420 - 5)},
      {"bottom, the tray left out", QRect(790, 976, 24, 24), QRect(0, 0, 1600, 976), panel,
       QPoint(801 - 165, 975 - 420 - 5)},
      {"in the middle", QRect(790, 490, 21, 21), screen, panel, QPoint(800 - 165, 490 - 420 - 5)},
      {"a second screen", QRect(3100, 0, 24, 24), QRect(1600, 0, 1600, 1000), panel,
       QPoint(3199 - 330 - 5, 24 + 5)},
      {"taller than the area", QRect(790, 976, 24, 24), QRect(0, 0, 1600, 300), panel,
       QPoint(801 - 165, 5)},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.at, TrayPanel::placement(row.icon, row.available, row.size)) << row.name;
}

// Adds a tray icon and a panel on top of the hub that the base fixture provides. The panel is
// given plain pointers to both, so it is made last and destroyed first; tests that replace it must
// use the same hub and icon.
class TrayPanelTest : public PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    // A marker left by an earlier panel would keep the first-run notice away.
    // TheFirstRunNoticeShowsOnce relies on the panel made here saying it and setting the marker
    // again.
    vorn::settings()[vorn::keys::tray_group].remove(vorn::keys::first_run_notice);
    // The icon starts out grey, so a white look seen later was set by something other than this
    // line.
    tray = std::make_unique<vorn::TrayIcon>(vorn::tray_grey);
    panel = std::make_unique<TrayPanel>(hub.get(), tray.get());
  }
  void TearDown() override {
    // The panel goes before the icon and the hub it points to. A test may already have reset it;
    // resetting an empty pointer does nothing.
    panel.reset();
    tray.reset();
    PanelFixture::TearDown();
  }
  std::unique_ptr<vorn::TrayIcon> tray;
  std::unique_ptr<TrayPanel> panel;
};

// What the popup stack follows when the panel's base destructor hides it.
class HideWatch : public QObject {
 public:
  // The filter sees the widget's events before the widget does. QObject drops the filter by itself
  // when either side is destroyed.
  explicit HideWatch(QWidget* watched) { watched->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide) {
      hidden = true;
      // Asked at the very moment of hiding, since afterwards it would be too late to tell whether
      // the stack still pointed at the panel. Only the addresses are compared, because the watched
      // object may already be half destroyed.
      followed = vorn::NotificationStack::instance()->beside_owner() == watched;
    }
    // False lets the event go on to the widget, so watching changes nothing.
    return false;
  }
  bool hidden = false;
  bool followed = false;
};

TEST_F(TrayPanelTest, AnOpenPanelIsForgottenByThePopupStackBeforeItGoes) {
  // Opening the panel makes it the widget that the stack places its popups beside, which the next
  // two checks confirm before the real test starts.
  panel->toggle(true);
  ASSERT_TRUE(panel->isVisible());
  ASSERT_EQ(panel.get(), vorn::NotificationStack::instance()->beside_owner());
  // With a message on show the stack has a popup to place while the panel is being destroyed.
  vorn::NotificationStack::instance()->show_message(QStringLiteral("Title"), QStringLiteral("a"));
  HideWatch watch(panel.get());
  // QWidget's destructor hides a widget that is still visible. By then the TrayPanel part is gone,
  // so the stack must have let go of the panel earlier than that.
  panel.reset();
  EXPECT_TRUE(watch.hidden) << "the panel was open as it went";
  EXPECT_FALSE(watch.followed) << "the stack would ask the half-destroyed panel where it is";
  EXPECT_EQ(nullptr, vorn::NotificationStack::instance()->beside_owner());
}

TEST_F(TrayPanelTest, TheTrayLookFollowsTheTransfers) {
  const QString me_device = QString::fromStdString(hub->device_id());
  // Builds a transaction between this user and a made-up user 77, in either direction. An outgoing
  // one carries this device's id as the sender's, an incoming one a foreign id.
  auto record = [&](std::uint32_t id, std::int32_t state, bool incoming) {
    engine::PeerTransaction r(id, state, incoming ? 77 : hub->my_id(), vimo::UUID(),
                              incoming ? hub->my_id() : 77, vimo::UUID(), 1600000000, {"a"}, 1,
                              false, "", {}, "");
    r.sender_device = incoming ? "theirs" : hub->device_id();
    return r;
  };
  struct Step {
    const char* name;
    std::uint32_t id;
    std::int32_t state;
    bool incoming;
    QString look;
  };
  // The steps build on each other, and a repeated id updates the same transfer. 8002 waits, so the
  // icon is red; 8001 starts moving, so it is animated; rejecting 8002 changes nothing while 8001
  // still runs; only when 8001 finishes does the icon turn white. The order of the rows therefore
  // matters.
  const Step steps[] = {
      {"nothing under way", 0, 0, false, vorn::tray_white.pattern()},
      {"one waits for the user", 8002, status::waiting_acceptance, true, vorn::tray_red.pattern()},
      {"a transfer runs too", 8001, status::transferring, false, vorn::tray_red_animated.pattern()},
      {"the wait is over", 8002, status::rejected, true, vorn::tray_red_animated.pattern()},
      {"all over", 8001, status::finished, false, vorn::tray_white.pattern()},
  };
  for (const Step& step : steps) {
    // Id 0 marks the step that sends no record and only looks at the starting state.
    if (step.id != 0) hub->on_transaction(record(step.id, step.state, step.incoming));
    EXPECT_EQ(step.look, tray->animation().pattern()) << step.name;
    // Only moving transfers keep the frame timer running.
    EXPECT_EQ(step.look == vorn::tray_red_animated.pattern(), tray->animating()) << step.name;
  }
}

// While the engine retries the person stays signed in: the tray turns
// offline, told once per loss, and back when the service answers again.
TEST_F(TrayPanelTest, ALostConnectionShowsOfflineOnceUntilItIsBack) {
  // Popups already on show, such as the first-run notice, are noted here so that said_since()
  // counts only the new ones.
  const std::vector<QWidget*> before = message_popups();
  struct Step {
    const char* name;
    bool up;
    QString look;
    // A running total since the start of the test, not the number for this step.
    int notices;
  };
  // The count stays at 1 through the failed retry and the return, and rises to 2 only at the next
  // loss. So coming back says nothing itself, but it makes the next loss worth telling again.
  const Step steps[] = {
      {"lost", false, vorn::tray_grey.pattern(), 1},
      {"a retry fails again", false, vorn::tray_grey.pattern(), 1},
      {"back", true, vorn::tray_white.pattern(), 1},
      {"lost once more", false, vorn::tray_grey.pattern(), 2},
      {"back again", true, vorn::tray_white.pattern(), 2},
  };
  for (const Step& step : steps) {
    // Calls the hub's handler directly, so no real connection is cut. A reason is passed only with
    // a loss.
    hub->on_connection(step.up, !step.up, step.up ? "" : "connection refused");
    EXPECT_EQ(step.look, tray->animation().pattern()) << step.name;
    EXPECT_EQ(step.notices, said_since(before).size()) << step.name;
  }
}

TEST_F(TrayPanelTest, KeysOfTheMainPanel) {
  panel->toggle(true);
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->home_view(), panel->current_view());
  key(panel->home_view(), Qt::Key_Right);
  EXPECT_EQ(1, panel->home_view()->get()) << "Right shows the links";
  key(panel->home_view(), Qt::Key_Left);
  EXPECT_EQ(0, panel->home_view()->get());
  // Escape depends on the view: here it hides the whole panel, while in the send view below it
  // only returns to the home view and the panel stays open.
  key(panel->home_view(), Qt::Key_Escape);
  EXPECT_FALSE(panel->isVisible()) << "Escape hides the panel";
  panel->toggle(true);
  key(panel->home_view(), Qt::Key_S);
  EXPECT_EQ(panel->send_view(), panel->current_view()) << "S opens the send view";
  EXPECT_TRUE(panel->isVisible());
  key(panel->send_view(), Qt::Key_Escape);
  EXPECT_EQ(panel->home_view(), panel->current_view()) << "Escape there goes back";
  // From the links page the send view opens on its link page.
  panel->home_view()->set(1);
  // Opened by a call instead of the S key, the send view still picks its page from the home page
  // showing at that moment: page 1, the links, leads to the link tab.
  panel->show_send();
  EXPECT_TRUE(panel->send_view()->pages()->is_current(panel->send_view()->link_tab()));
}

TEST_F(TrayPanelTest, TheMenus) {
  // Entries are compared by object name, so a changed caption does not break the test, but a
  // changed name or order does. Separators are skipped.
  std::vector<std::string> tray_entries, main_entries;
  for (QAction* action : panel->tray_menu()->actions())
    if (!action->isSeparator()) tray_entries.push_back(action->objectName().toStdString());
  for (QAction* action : panel->main_menu()->actions())
    if (!action->isSeparator()) main_entries.push_back(action->objectName().toStdString());
  EXPECT_EQ((std::vector<std::string>{"open", "send-files", "quit"}), tray_entries);
  // The empty name is the version line, which has no object name. There is no update entry in the
  // list because this panel was given no updater.
  EXPECT_EQ((std::vector<std::string>{"settings", "screenshot", "paste", "report", "", "about",
                                      "sign-out", "quit"}),
            main_entries);
  // This index counts separators too. The version line is entry 4 in the list above, so two
  // separators come before it. Adding an entry or separator ahead of it means changing this
  // number.
  EXPECT_FALSE(panel->main_menu()->actions()[6]->isEnabled()) << "the version line";
  EXPECT_EQ(TrayPanel::menu_width, panel->main_menu()->width());

  // The panel only emits these signals, and carrying them out is left to whoever listens. That is
  // why the test can trigger both entries and go on using the panel.
  QSignalSpy quit(panel.get(), &TrayPanel::quit_requested);
  QSignalSpy out(panel.get(), &TrayPanel::logout_requested);
  auto find = [&](const char* name) {
    return panel->findChild<QAction*>(QString::fromLatin1(name));
  };
  // Open first, so that signing out has a visible panel to hide.
  panel->toggle(true);
  find("sign-out")->trigger();
  EXPECT_EQ(1, out.size());
  EXPECT_FALSE(panel->isVisible());
  find("quit")->trigger();
  EXPECT_EQ(1, quit.size());
  find("about")->trigger();
  EXPECT_NE(nullptr, panel->about_window());
}

TEST_F(TrayPanelTest, TheMainMenuHangsFromItsButton) {
  panel->toggle(true);
  // Lets the pending layout and show events run; the button's place on the screen is not final
  // before that.
  QApplication::processEvents();
  const vorn::IconButton* button = panel->home_view()->header()->settings_button();
  // This has to return while the menu is still open, or the checks below would not be reached.
  panel->show_main_menu();
  QApplication::processEvents();
  ASSERT_TRUE(panel->main_menu()->isVisible());
  // The menu's left edge lines up with the button's, and its top lies menu_gap pixels below the
  // button.
  const QPoint under = button->mapToGlobal(QPoint(0, button->height() + TrayPanel::menu_gap));
  EXPECT_EQ(under, panel->main_menu()->pos()) << "not under the menu button";
  // An open menu grabs mouse and keyboard, so it is closed before the next test.
  panel->main_menu()->hide();
}

TEST_F(TrayPanelTest, TheAboutWindowReadsInOneFont) {
  // Despite its general name, this call opens the about window, as the next lines rely on.
  panel->open_popup();
  vorn::AboutWindow* about = panel->about_window();
  ASSERT_NE(nullptr, about);
  auto* button = about->findChild<QPushButton*>(QStringLiteral("about-web"));
  ASSERT_NE(nullptr, button);
  for (const QLabel* label : about->findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;  // the logo
    // Sizes are taken from QFontInfo, which reports the font really used and not the one asked
    // for. No label may be smaller than the button's caption.
    EXPECT_LE(QFontInfo(button->font()).pixelSize(), QFontInfo(label->font()).pixelSize())
        << label->text().toStdString();
  }
  // The button must be more than 16 pixels wider than its caption, so a centred caption keeps over
  // 8 pixels free on each side.
  EXPECT_GT(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 16)
      << "the caption touches the button's edges";
  // With VORN_SCREENS_DIR set (a folder), its picture as about-window.png.
  const QString folder = qEnvironmentVariable("VORN_SCREENS_DIR");
  if (!folder.isEmpty()) {
    // Gives the window time to be laid out and painted before its picture is taken.
    QTest::qWait(300);
    QDir().mkpath(folder);
    EXPECT_TRUE(about->grab().save(QDir(folder).filePath(QStringLiteral("about-window.png"))));
  }
  about->close();
}

TEST_F(TrayPanelTest, TheSettingsWindowIsModalAndOneAtATime) {
  auto find = [&](const char* name) {
    return panel->findChild<QAction*>(QString::fromLatin1(name));
  };
  find("settings")->trigger();
  // A QPointer turns null when its object is destroyed, so it can tell below whether the first
  // window is really gone and not just hidden.
  QPointer<vorn::SettingsWindow> first = panel->settings_window();
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->isModal());
  // With the panel as its parent the window is destroyed along with it, and findChildren() below
  // can count it.
  EXPECT_EQ(panel.get(), first->parentWidget());
  find("settings")->trigger();
  EXPECT_EQ(first.data(), panel->settings_window()) << "a shown window only comes forward";
  // Counting the children also catches a second window that was made but never shown.
  EXPECT_EQ(1, panel->findChildren<vorn::SettingsWindow*>().size());

  first->close();
  // No event loop runs between the close and this trigger, so the entry itself must cope with a
  // window that is closed but perhaps not yet deleted. It may neither bring that one back nor
  // leave it beside the new one.
  find("settings")->trigger();
  EXPECT_TRUE(first.isNull()) << "a closed window is made anew";
  ASSERT_NE(nullptr, panel->settings_window());
  EXPECT_TRUE(panel->settings_window()->isVisible());
  EXPECT_EQ(1, panel->findChildren<vorn::SettingsWindow*>().size());
  panel->close_windows();
  EXPECT_EQ(nullptr, panel->settings_window());
}

TEST_F(TrayPanelTest, TheFileDialogOpensAtHomeThenWhereTheLastFilesCameFrom) {
  const bfs::path chosen = make_file("in scratch.txt", 10);
  // Moves the working directory away from home. A dialog that simply opened in the working
  // directory would then fail the first check instead of passing by luck.
  QDir::setCurrent(QString::fromStdString(bfs::temp_directory_path().string()));
  QStringList opened_in;
  // Opens the dialog, notes its folder, then takes `file` or cancels.
  auto pick = [&](const QString& file) {
    panel->pick_files();
    QPointer<QFileDialog> dialog = panel->findChild<QFileDialog*>();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    panel->pick_files();
    EXPECT_EQ(1, panel->findChildren<QFileDialog*>().size()) << "one dialog at a time";
    // Noted before the dialog is answered, since selecting a file can change its directory.
    opened_in.append(QDir(dialog->directory()).absolutePath());
    if (file.isEmpty()) {
      dialog->reject();
    } else {
      dialog->selectFile(file);
      // QFileDialog::accept() is protected, so it is called by name through the meta-object
      // system.
      QMetaObject::invokeMethod(dialog, "accept");
    }
    // The next pick has to meet no old dialog, because a second request while one exists opens
    // nothing new. The wait gives up after ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 10000));
  };
  pick(QString::fromStdString(chosen.string()));
  pick(QString());
  ASSERT_EQ(2, opened_in.size());
  EXPECT_EQ(QDir::home().absolutePath(), opened_in[0]) << "not where the program started";
  EXPECT_EQ(QDir(QString::fromStdString(chosen.parent_path().string())).absolutePath(),
            opened_in[1]);
  // Still only the file of the first round: cancelling the second dialog neither added nor removed
  // one.
  EXPECT_EQ(1, panel->send_view()->files()->paths().size());
}

TEST_F(TrayPanelTest, TheSessionEndsUnderEachKindOfOpenDialog) {
  // What the session's end does to the panel (a sign-out, a hand-over, the
  // account gone): the panel goes while a dialog of it is open. Each
  // dialog goes with it and answers nothing; nothing of the panel is
  // reached afterwards.
  struct Row {
    const char* name;
    // Opens the dialog on the given panel and returns it, or null if it did not open.
    std::function<QDialog*(TrayPanel&)> open;
  };
  // Opens the settings window the way the menu does; the three rows below reach their page through
  // it.
  auto settings_page = [](TrayPanel& panel) {
    panel.findChild<QAction*>(QStringLiteral("settings"))->trigger();
    return panel.settings_window();
  };
  const Row rows[] = {
      {"the file dialog",
       [](TrayPanel& panel) -> QDialog* {
         panel.pick_files();
         return panel.findChild<QFileDialog*>();
       }},
      {"the problem report's question",
       [](TrayPanel& panel) -> QDialog* {
         panel.ask_text();
         return panel.findChild<QInputDialog*>();
       }},
      {"the settings' password dialog",
       [&](TrayPanel& panel) -> QDialog* {
         vorn::ProfilePage* page = settings_page(panel)->profile_page();
         page->change_password();
         return page->password_window();
       }},
      {"the settings' folder chooser",
       [&](TrayPanel& panel) -> QDialog* {
         vorn::GeneralPage* page = settings_page(panel)->general_page();
         // Called by name, which works whatever the slot's access is. If the name no longer
         // matched, no dialog would open and the null check in the loop would fail.
         QMetaObject::invokeMethod(page, "choose_download_directory");
         return page->findChild<QFileDialog*>();
       }},
      {"the settings' picture chooser",
       [&](TrayPanel& panel) -> QDialog* {
         vorn::ProfilePage* page = settings_page(panel)->profile_page();
         page->choose_avatar();
         return page->findChild<QFileDialog*>();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The first row uses the panel from SetUp. Each row ends with the panel destroyed, so the
    // later ones make their own.
    if (!panel) panel = std::make_unique<TrayPanel>(hub.get(), tray.get());
    QPointer<QDialog> dialog = row.open(*panel);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    panel.reset();
    // No event loop is running here, so objects handed to deleteLater() would live on. Sending the
    // deferred deletes now lets the next line judge the final state, and brings out any late call
    // into the destroyed panel.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()) << "the dialog went with its owner";
  }
  // Leaves the fixture with a panel again, and shows that hub and icon still accept a new one.
  panel = std::make_unique<TrayPanel>(hub.get(), tray.get());
}

TEST_F(TrayPanelTest, AProblemReportSaysWhetherItWasSent) {
  struct Row {
    bool endpoint;
    const char* said;  // the start of the notice
  };
  // The failing case comes first. Its notice may still be on show during the second row, but the
  // two texts start differently, so one cannot be taken for the other.
  const Row rows[] = {{false, "The report could not be sent"},
                      {true, "Thank you. The report and the log were sent."}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.endpoint ? "with a report endpoint" : "without one");
    if (row.endpoint) {
      // Set before the dialog is answered, so that they are in place when the report is sent. Both
      // are unset at the end of the row, or they would carry over into later tests of the same
      // process.
      vimo::os::setenv("TOLVANE_REPORT_HOST", "127.0.0.1", true);
      vimo::os::setenv("TOLVANE_REPORT_PORT", std::to_string(service->collector_port()), true);
    }
    panel->ask_text();
    panel->ask_text();
    // In the second row this also shows that the dialog of the first is gone.
    ASSERT_EQ(1, panel->findChildren<QInputDialog*>().size()) << "one question at a time";
    auto* dialog = panel->findChild<QInputDialog*>();
    EXPECT_TRUE(dialog->isVisible());
    dialog->setTextValue(QStringLiteral("the row says kept"));
    dialog->accept();
    const QString said = QString::fromUtf8(row.said);
    // Looks through the popups on show for a message that starts with the expected text. Other
    // kinds of popup are passed over by the cast.
    auto told = [&] {
      for (vorn::Popup* popup : vorn::NotificationStack::instance()->popups())
        if (auto* message = dynamic_cast<vorn::MessagePopup*>(popup))
          if (message->text()->text().startsWith(said)) return true;
      return false;
    };
    // Nothing has processed events since accept(), so a notice found now could not be based on the
    // outcome of the sending.
    EXPECT_FALSE(told()) << "told before the engine said how it went";
    EXPECT_TRUE(wait_until(told));
    vimo::os::unsetenv("TOLVANE_REPORT_HOST");
    vimo::os::unsetenv("TOLVANE_REPORT_PORT");
  }
  const nlohmann::json reports = control("GET", "/collector/reports");
  // Two reports were written but only one arrived: the one without an endpoint was neither sent
  // nor kept back and sent later.
  ASSERT_EQ(1u, reports.size());
  EXPECT_NE(std::string::npos, reports[0].dump().find("the row says kept"));
}

TEST_F(TrayPanelTest, APickedAreaIsSavedPrivatelyAndGoesToTheSendView) {
  panel->findChild<QAction*>(QStringLiteral("screenshot"))->trigger();
  QPointer<vorn::ScreenshotOverlay> picker = panel->picker();
  ASSERT_FALSE(picker.isNull());
  EXPECT_FALSE(panel->isVisible()) << "the panel keeps out of the picture";
  // Asked for again while a picker is open, the panel keeps the first one.
  panel->send_screenshot();
  EXPECT_EQ(picker.data(), panel->picker()) << "one picker at a time";

  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkMagenta);
  // The test plays the person's part: it stores a picture as the result and then announces it. The
  // result must be there before the signal, since the panel reads it on hearing the signal.
  picker->result = QPixmap::fromImage(image);
  Q_EMIT picker->captured();
  // Runs the event loop for a moment so that the picker can be deleted and the send view can open.
  settle();
  EXPECT_TRUE(picker.isNull()) << "the picker goes once it gave its picture";
  EXPECT_EQ(panel->send_view(), panel->current_view());
  ASSERT_EQ(1, panel->send_view()->files()->paths().size());
  const QByteArray path = panel->send_view()->files()->paths().front();
  EXPECT_TRUE(path.startsWith(panel->pictures().folder() + "/"));
  EXPECT_TRUE(
      QFileInfo(QFile::decodeName(path)).fileName().startsWith(QStringLiteral("Screenshot")));
  struct stat info;
  ASSERT_EQ(0, ::stat(path.constData(), &info));
  // Read and write for the owner only. The mask removes the file type bits, which st_mode holds as
  // well.
  EXPECT_EQ(0600u, info.st_mode & 0777);
  // Reading the file back shows that a whole picture of the right size was written, not just a
  // file of that name.
  EXPECT_EQ(QSize(64, 48), QImage(QFile::decodeName(path)).size());
  panel->back();
  EXPECT_FALSE(bfs::exists(path.toStdString())) << "not sent: removed";

  // Esc in the picker picks nothing.
  panel->send_screenshot();
  picker = panel->picker();
  ASSERT_FALSE(picker.isNull());
  key(picker, Qt::Key_Escape);
  settle();
  // Both outcomes are fine: the picker already deleted, or only hidden and waiting to be.
  EXPECT_TRUE(panel->picker() == nullptr || !panel->picker()->isVisible());
  EXPECT_EQ(panel->home_view(), panel->current_view());
}

TEST_F(TrayPanelTest, TheShortcutsOpenThePickerAndTheSendView) {
  ASSERT_NE(nullptr, hub->first_shortcut());
  ASSERT_NE(nullptr, hub->second_shortcut());
  // The signal is emitted by hand, so the test needs no real key press and does not depend on the
  // desktop granting the shortcut.
  Q_EMIT hub->second_shortcut()->activated();
  EXPECT_EQ(panel->send_view(), panel->current_view());
  EXPECT_TRUE(panel->isVisible());
  panel->back();
  Q_EMIT hub->first_shortcut()->activated();
  EXPECT_NE(nullptr, panel->picker());
  // Removes the picker, so that the null check at the end can only fail because of a new one.
  panel->close_windows();

  // Signed out: the shortcuts reach the panel no more.
  panel->findChild<QAction*>(QStringLiteral("sign-out"))->trigger();
  EXPECT_FALSE(hub->first_shortcut()->is_enabled());
  EXPECT_FALSE(hub->second_shortcut()->is_enabled());
  // Emitting by hand works even on a disabled shortcut. So this checks the panel's own side: it
  // must no longer react, whatever is_enabled() says.
  Q_EMIT hub->first_shortcut()->activated();
  EXPECT_EQ(nullptr, panel->picker());
}

TEST_F(TrayPanelTest, TheUpdateEntryShowsTheUpdatersStateAndAsksIt) {
  EXPECT_EQ(nullptr, panel->update_entry()) << "no updater, no entry";
  const bfs::path home = scratch / "update-home";
  bfs::create_directories(home);
  // A port nothing listens on: every check fails at once.
  vorn::Updater updater(QString::fromStdString(home.string()),
                        QUrl(QStringLiteral("https://127.0.0.1:9/manifest.xml")));
  // The panel gets a pointer to a local object. It has to be taken back before this test returns,
  // because TearDown destroys the panel only after the updater is gone.
  panel->set_updater(&updater);
  QAction* entry = panel->update_entry();
  ASSERT_NE(nullptr, entry);
  EXPECT_TRUE(panel->main_menu()->actions().contains(entry));
  EXPECT_EQ(QStringLiteral("Check for updates…"), entry->text());
  // Made before the trigger, because a check that fails at once could otherwise end unnoticed.
  QSignalSpy checked(&updater, &vorn::Updater::checked);
  entry->trigger();
  // Both count as asked: a check still running, or one that has already ended.
  EXPECT_TRUE(updater.busy() || checked.size() > 0) << "the entry asks the updater";
  ASSERT_TRUE(wait_until([&] { return checked.size() > 0; }));
  // After a failed check the entry returns to its resting text, so the person can try again.
  EXPECT_EQ(QStringLiteral("Check for updates…"), entry->text());

  // The signals of a download are emitted by hand, with no file fetched. The updater is marked
  // ready before it announces the installer, so the panel finds the matching state when it looks.
  Q_EMIT updater.download_started(false, QStringLiteral("9.8.7"));
  Q_EMIT updater.progress(0, 0);
  updater.mark_ready();
  Q_EMIT updater.installer_ready();
  EXPECT_TRUE(entry->text().startsWith(QStringLiteral("Install Tolvane ")))
      << entry->text().toStdString();
  updater.discard_installer();
  // Taking the updater away also removes the entry from the menu.
  panel->set_updater(nullptr);
  EXPECT_EQ(nullptr, panel->update_entry());
}

TEST_F(TrayPanelTest, AWaitingUpdateIsOfferedAndStartsOnlyOnTheClick) {
  // The local service offers the next version: the updater fetches and
  // verifies it, as a start's check does before the sign-in.
  const bfs::path marker = scratch / "update-ran";
  // Makes the updater accept the certificate of the local test service. The second variable names
  // the file whose appearance shows that the package was run.
  vimo::os::setenv("TOLVANE_UPDATE_CA_FILE", std::string(TOLVANE_SERVICE_KEYS_DIR) + "/service.crt",
                   true);
  vimo::os::setenv("TOLVANE_UPDATE_TEST_MARKER", marker.string(), true);
  const vimo::Version own = engine::api::own_version();
  // One step above the running version, so the offer counts as newer whatever that version is:
  // 2.4.7 would give 2.4.8.
  const std::string next = std::to_string(own.major) + "." + std::to_string(own.minor) + "." +
                           std::to_string(own.third + 1);
  control("POST", "/updates/offer", {{"version", next}, {"path", UPDATE_TEST_PACKAGE}});
  const int port = control("GET", "/updates")["port"];
  bfs::create_directories(scratch / "update-home");
  vorn::Updater updater(QString::fromStdString((scratch / "update-home").string()),
                        QUrl(QStringLiteral("https://127.0.0.1:%1/manifest.xml").arg(port)));
  updater.check();
  // A longer limit than usual, as the package is fetched and verified in this time.
  ASSERT_TRUE(wait_until([&] { return updater.ready(); }, std::chrono::seconds(30)));

  // Signed in with it waiting: the panel offers it, and nothing starts.
  const std::vector<QWidget*> before = message_popups();
  panel->set_updater(&updater);
  panel->offer_update();
  // The second call must stay silent; one notice is expected for both.
  panel->offer_update();
  const QStringList said = said_since(before);
  ASSERT_EQ(1, said.size()) << "told once: " << said.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(QStringLiteral("A new Tolvane is ready: Click here to install Tolvane %1.")
                .arg(QString::fromStdString(next)),
            said.front());
  EXPECT_EQ(QStringLiteral("Install Tolvane %1").arg(QString::fromStdString(next)),
            panel->update_entry()->text());
  QSignalSpy installing(&updater, &vorn::Updater::installing);
  // Half a second in which an unasked start would show itself, either in the signal or in the
  // marker file.
  settle(500);
  EXPECT_FALSE(bfs::exists(marker)) << "started without being asked";
  EXPECT_EQ(0, installing.size());

  // The person's click on the notice starts it.
  vorn::MessagePopup* offer = nullptr;
  // Picks out the popup that was not there before the offer. Exactly one new text was found above,
  // so there is no choice to make.
  for (QWidget* widget : message_popups())
    if (std::find(before.begin(), before.end(), widget) == before.end())
      offer = static_cast<vorn::MessagePopup*>(widget);
  ASSERT_NE(nullptr, offer);
  QTest::mouseClick(offer, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  // Checked again and started on the pool.
  EXPECT_TRUE(wait_until([&] { return installing.size() == 1; }));
  // The file exists a moment before anything is written to it, so its size is checked too.
  EXPECT_TRUE(wait_until([&] { return bfs::exists(marker) && bfs::file_size(marker) > 0; },
                         std::chrono::seconds(20)));
  panel->set_updater(nullptr);
  // These variables belong to the whole process and would change how a later test's updater
  // behaves.
  vimo::os::unsetenv("TOLVANE_UPDATE_CA_FILE");
  vimo::os::unsetenv("TOLVANE_UPDATE_TEST_MARKER");
}

TEST_F(TrayPanelTest, HandedOverFilesAreCheckedFirst) {
  const QByteArray file = bytes(make_file("given.txt", 20));
  const QByteArray folder = bytes(make_folder("given-folder", 1, 20));
  // The two bytes after "gr" are not valid UTF-8, so the name cannot be turned into text without
  // loss. The file exists, and is still refused because of its name.
  const QByteArray odd = bytes(make_file("gr\xfc\xdf.txt", 20));
  const std::vector<QWidget*> before = message_popups();
  // Left on the Links tab, the panel still opens the People page for them.
  panel->home_view()->show_links();
  // Five paths, of which two are kept: the plain file and the folder. The relative path, the one
  // that does not exist and the unreadable name are left out, without spoiling the rest.
  panel->add_files({file, "relative.txt", bytes(scratch / "missing.txt"), folder, odd});
  EXPECT_EQ(panel->send_view(), panel->current_view());
  EXPECT_EQ(0, panel->send_view()->get()) << "the People page";
  EXPECT_EQ((QList<QByteArray>{file, folder}), panel->send_view()->files()->paths())
      << "the good ones";
  const QStringList texts = said_since(before);
  // One notice names all the refused files together.
  ASSERT_EQ(1, texts.size());
  EXPECT_TRUE(texts[0].contains(QStringLiteral("relative.txt"))) << texts[0].toStdString();
  EXPECT_TRUE(texts[0].contains(QStringLiteral("missing.txt")));
  // Each bad byte is shown as the replacement character U+FFFD, whose UTF-8 form is the three
  // bytes written here.
  EXPECT_TRUE(texts[0].contains(QString::fromUtf8("gr\xef\xbf\xbd\xef\xbf\xbd.txt")))
      << "the name that is not text, as well as it can be shown";
  // Both accepted names start with this word, so one check shows that neither is listed as
  // refused.
  EXPECT_FALSE(texts[0].contains(QStringLiteral("given")));

  // Nothing good: nothing opens.
  panel->back();
  panel->add_files({"/nowhere/at/all"});
  EXPECT_EQ(panel->home_view(), panel->current_view());
}

// The file manager hands files over one start after the other, also
// while the panel is out of sight: every one of them shows in the list.
TEST_F(TrayPanelTest, FilesHandedOverOneStartAfterTheOtherAllShowInTheList) {
  const QByteArray first = bytes(make_file("first.txt", 20));
  const QByteArray second = bytes(make_file("second.txt", 20));
  const QByteArray third = bytes(make_folder("third", 1, 20));
  vorn::FilesPanel* files = panel->send_view()->files();
  // Whole rows that fit the list's present height. The division rounds down, so a row still
  // sliding open is not counted: at two and a half rows this gives 2.
  const auto rows_shown = [&] { return files->list()->height() / vorn::FileItem::row_height; };
  panel->add_files({first});
  ASSERT_TRUE(wait_until([&] { return rows_shown() == 1; })) << rows_shown();
  // The panel is hidden before the next files come, the case in which a list that grows by
  // animation could stay at its old height.
  panel->toggle(false);
  panel->add_files({second, third});
  EXPECT_TRUE(wait_until([&] { return rows_shown() == 3; })) << rows_shown();
  // The lower edge of the files panel, in the panel's own coordinates, must not lie below the
  // window's.
  EXPECT_GE(panel->height(), files->mapTo(panel.get(), QPoint(0, files->height())).y())
      << "the window holds the whole list";
}

TEST_F(TrayPanelTest, FilesDroppedOnTheOpenPanelGoToTheSendView) {
  // The empty list says "Drop files on Tolvane": the panel takes them.
  const QByteArray file = bytes(make_file("dropped.txt", 20));
  const QByteArray folder = bytes(make_folder("dropped-folder", 1, 20));
  panel->toggle(true);
  ASSERT_EQ(panel->home_view(), panel->current_view());
  // The helper tells whether the drop was accepted. The address is well formed but names no local
  // file, so the view does not change either.
  EXPECT_FALSE(drag_and_drop(panel->home_view(), uri_list({"https://example.com/x.zip"}).get()))
      << "nothing local: refused";
  EXPECT_EQ(panel->home_view(), panel->current_view());
  EXPECT_TRUE(
      drag_and_drop(panel->home_view(), uri_list({address_of(file), address_of(folder)}).get()));
  EXPECT_EQ(panel->send_view(), panel->current_view());
  // Files and folders are both taken, in the order they were dropped.
  EXPECT_EQ((QList<QByteArray>{file, folder}), panel->send_view()->files()->paths());
}

TEST_F(TrayPanelTest, AfterASendThePanelShowsTheListThatHoldsIt) {
  const QByteArray file = bytes(make_file("sent.txt", 20));
  // Each row starts on the tab that will not hold the new entry, so the expected tab can only come
  // from a switch made by the send.
  const struct {
    const char* what;
    int tab_before;
    bool link;
    int tab_after;
  } rows[] = {
      {"to a person, left on the Links tab", 1, false, 0},
      {"a link, left on the Transfers tab", 0, true, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    panel->home_view()->set(row.tab_before);
    if (row.link) {
      // A link needs no further step: it is started by this call, while files for a person wait
      // for a recipient and the send.
      panel->link_files({file});
    } else {
      panel->add_files({file});
      panel->send_view()->search()->select(vorn::Recipient(bob_id()));
      panel->send_view()->send(false);
    }
    // One in the second row as well, so started() covers the latest send only and does not add up.
    ASSERT_EQ(1u, panel->send_view()->started().size());
    EXPECT_EQ(panel->home_view(), panel->current_view());
    EXPECT_EQ(row.tab_after, panel->home_view()->get());
  }
}

TEST_F(TrayPanelTest, AHandedOverLinkIsMadeAtOnce) {
  const QByteArray file = bytes(make_file("share-me.pdf", 100));
  QSignalSpy sent(panel->send_view(), &vorn::SendView::sent);
  // The relative path is dropped, and the link is still made from the file that is left.
  panel->link_files({file, "relative"});
  // No events have been processed yet, so the send must happen within the call.
  ASSERT_EQ(1, sent.size());
  ASSERT_EQ(1u, panel->send_view()->started().size());
  const std::uint32_t id = panel->send_view()->started().front();
  // The id is known at once, but the link and its name reach the hub later. The null check comes
  // first because find_link() finds nothing until then.
  ASSERT_TRUE(wait_until(
      [&] { return hub->find_link(id) != nullptr && !hub->find_link(id)->name().isEmpty(); }));
  EXPECT_EQ(QStringLiteral("share-me.pdf"), hub->find_link(id)->name());
  EXPECT_EQ(panel->home_view(), panel->current_view()) << "done, back home";
}

TEST_F(TrayPanelTest, APictureIsWrittenPrivatelyAndKeptUntilItsTransferIsOver) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  panel->send_picture(QPixmap::fromImage(image));
  ASSERT_EQ(1, panel->send_view()->files()->paths().size());
  const QByteArray picture = panel->send_view()->files()->paths().front();
  struct stat info;
  ASSERT_EQ(0, ::stat(picture.constData(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);
  const QByteArray folder = panel->pictures().folder();
  // Uses lstat(), which does not follow links: a symbolic link to some directory would fail the
  // next check. Only the owner may enter the folder.
  ASSERT_EQ(0, ::lstat(folder.constData(), &info));
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(0700u, info.st_mode & 0777);
  EXPECT_TRUE(picture.startsWith(folder + "/"));
  EXPECT_TRUE(QImage(QFile::decodeName(picture)).size() == QSize(40, 30));

  // Not sent: gone once the send view is left.
  panel->back();
  EXPECT_FALSE(bfs::exists(picture.toStdString()));

  // Sent to Bob: kept while the transfer may read it, gone once it is over.
  panel->send_picture(QPixmap::fromImage(image));
  const QByteArray sent_picture = panel->send_view()->files()->paths().front();
  panel->send_view()->search()->select(vorn::Recipient(bob_id()));
  panel->send_view()->send(false);
  ASSERT_EQ(1u, panel->send_view()->started().size());
  const std::uint32_t id = panel->send_view()->started().front();
  EXPECT_EQ(panel->home_view(), panel->current_view());
  // Leaving the send view removed the unsent picture above. This pause gives a wrong removal time
  // to happen now that the picture is in use.
  settle(500);
  EXPECT_TRUE(bfs::exists(sent_picture.toStdString())) << "the transfer still needs it";
  // The other side has its own id for the same transfer and it is not known here, so the wait goes
  // by state and returns the id.
  const int theirs = driver
                         ->ok({{"op", "wait"},
                               {"id", nullptr},
                               {"state", "waiting_acceptance"}})["transaction"]["id"]
                         .get<int>();
  EXPECT_TRUE(bfs::exists(sent_picture.toStdString()));
  // A rejection ends the transfer just as well as a completed one, and must free the picture too.
  driver->ok({{"op", "reject"}, {"id", theirs}});
  ASSERT_TRUE(wait_until([&] {
    vorn::TransactionModel* model = hub->find_transaction(id);
    return model != nullptr && model->is_final();
  }));
  // Removed when the panel hears of the end, which may come after the model's.
  EXPECT_TRUE(wait_until([&] { return !bfs::exists(sent_picture.toStdString()); }))
      << "over: removed";
}

// Accepting without the download folder asks; making it again accepts,
// closing the question leaves the transfer waiting.
TEST_F(TrayPanelTest, AMissingDownloadFolderIsMadeAgainOrTheTransferWaits) {
  const bfs::path file = make_file("for alice.txt", 1000);
  bob_driver().ok({{"op", "send"}, {"to", alice}, {"files", {file.string()}}, {"message", "hi"}});
  // Wait until the offer has arrived, as there is nothing to accept before that. A count of
  // exactly 1 also means the loop below can find only one id.
  ASSERT_TRUE(wait_until([&] { return hub->acceptable_count() == 1; }));
  std::uint32_t id = 0;
  for (const vorn::TransactionModel& model : hub->transactions())
    if (model.acceptable()) id = model.id();
  // Removed after the offer came in, so the folder is first found gone when the transfer is
  // accepted.
  bfs::remove_all(downloads);

  hub->accept_transaction(id);
  // Looked up afresh each time, because a closed question is deleted and the next attempt makes a
  // new one. A stored pointer would dangle.
  auto question = [&] { return panel->findChild<vorn::MissingFolderQuestion*>(); };
  ASSERT_NE(nullptr, question());
  EXPECT_TRUE(question()->isVisible());
  EXPECT_TRUE(question()->text().contains(
      QFile::decodeName(QByteArray::fromStdString(downloads.string()))));
  question()->reject();
  settle();
  EXPECT_EQ(nullptr, question()) << "closed, it goes";
  // Closing the question counts neither as a refusal nor as an acceptance, so the same id can be
  // accepted again below.
  EXPECT_TRUE(hub->find_transaction(id)->acceptable()) << "nothing dropped: it still waits";

  hub->accept_transaction(id);
  ASSERT_NE(nullptr, question());
  QPushButton* make = nullptr;
  // The button is found by its caption, taken from the same text table, so rewording the text does
  // not break the test.
  for (QAbstractButton* button : question()->buttons())
    if (button->text() == vorn::panel_texts::text(vorn::panel_texts::missing_folder_make))
      make = qobject_cast<QPushButton*>(button);
  ASSERT_NE(nullptr, make);
  make->click();
  EXPECT_TRUE(bfs::is_directory(downloads));
  // The folder is there as soon as the click returns, but the file arrives by the transfer and has
  // to be waited for.
  EXPECT_TRUE(wait_until([&] { return bfs::exists(downloads / file.filename()); }))
      << "accepted into the folder made again";
}

TEST_F(TrayPanelTest, APictureFolderOfAnotherKindIsRefused) {
  const bfs::path elsewhere = scratch / "shared";
  // The mode is set separately afterwards, because the process's umask limits what a new directory
  // gets but does not affect chmod(). That way others can surely write here.
  bfs::create_directories(elsewhere);
  ::chmod(elsewhere.c_str(), 0777);
  vorn::PictureStore store(hub.get(), bytes(elsewhere));
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  // The store must refuse a folder that is open to others instead of writing into it or quietly
  // changing its mode.
  EXPECT_THROW(store.write(QPixmap::fromImage(image)), vorn::PictureError);
  // The refusal comes before any file is made, so not even an empty one is left behind.
  EXPECT_TRUE(bfs::is_empty(elsewhere));
}

TEST_F(TrayPanelTest, NoCopiedPictureIsSaid) {
  // Without this, a picture left on the clipboard by something else would be sent instead.
  QApplication::clipboard()->clear();
  const std::vector<QWidget*> before = message_popups();
  panel->send_pasted_picture();
  // The person is told once why nothing happened, and the send view does not open.
  EXPECT_EQ(1, said_since(before).size());
  EXPECT_EQ(panel->home_view(), panel->current_view());
}

TEST_F(TrayPanelTest, TheFirstRunNoticeShowsOnce) {
  // The panel of SetUp showed itself (no tray here) and said it once.
  EXPECT_TRUE(vorn::settings()[vorn::keys::tray_group].exists(vorn::keys::first_run_notice));
  const QString notice = QStringLiteral("Tolvane is running");
  std::vector<QWidget*> before = message_popups();
  // Neither showing the same panel again nor making a new one may repeat the notice. Only popups
  // with its text are counted, as other messages may appear meanwhile.
  panel->hide();
  panel->toggle(true);
  // The old panel is destroyed first on purpose. A plain assignment would build the new one while
  // the old still lived on the same hub and icon.
  panel.reset();
  panel = std::make_unique<TrayPanel>(hub.get(), tray.get());
  EXPECT_EQ(0, said_since(before).filter(notice).size()) << "once per user";
  vorn::settings()[vorn::keys::tray_group].remove(vorn::keys::first_run_notice);
  // Taken anew, so that nothing shown in the first half counts in the second.
  before = message_popups();
  panel.reset();
  panel = std::make_unique<TrayPanel>(hub.get(), tray.get());
  EXPECT_EQ(1, said_since(before).filter(notice).size()) << "without the marker, again";
}

}  // namespace
