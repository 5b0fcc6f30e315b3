// The tray panel's screens against the real hub and engine: the main panel
// empty and with transfers in every state, the send view empty, with three
// files and on its link page, and the link list with a hovered row. Each screen is checked for what
// it must show; with VORN_SCREENS_DIR set (a folder) its picture is written there too: run on a
// real X server (platform/tests/x11/with_display.sh) with
// --gtest_filter='PanelScreens.*', it makes the pictures of docs/screens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include "panel_fixture.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/app/tray_icon.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"
#include "vorn-gui-qt/panels/lists/link_item.hh"
#include "vorn-gui-qt/panels/lists/link_list_view.hh"
#include "vorn-gui-qt/panels/lists/storage_notice.hh"
#include "vorn-gui-qt/panels/lists/transaction_item.hh"
#include "vorn-gui-qt/panels/lists/transaction_list_view.hh"
#include "vorn-gui-qt/panels/recipients/search_field.hh"
#include "vorn-gui-qt/panels/send/files_panel.hh"
#include "vorn-gui-qt/panels/send/send_view.hh"
#include "vorn-gui-qt/panels/tray/main_panel.hh"
#include "vorn-gui-qt/panels/tray/tray_panel.hh"
#include "vorn-gui-qt/toolkit/animation/list_widget.hh"
#include "vorn-gui-qt/toolkit/painting/contrast.hh"
#include "vorn-gui-qt/toolkit/tests/events.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"

namespace {

namespace status = vorn::status;
using vorn::TrayPanel;
using vorn_test::PanelFixture;

class PanelScreens : public PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    vorn::settings()[vorn::keys::tray_group].set(vorn::keys::first_run_notice, QStringLiteral("1"));
    tray = std::make_unique<vorn::TrayIcon>(vorn::tray_grey);
    panel = std::make_unique<TrayPanel>(hub.get(), tray.get());
    panel->toggle(true);
    settle(300);
  }
  void TearDown() override {
    panel.reset();
    tray.reset();
    PanelFixture::TearDown();
  }
  // Writes the panel's picture as NAME.png when a folder is named.
  void shoot(const char* name) {
    // Rows and separators that were just added grow in first.
    settle(1500);
    const QImage picture = panel->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    const QString folder = qEnvironmentVariable("VORN_SCREENS_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    EXPECT_TRUE(
        picture.save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))));
  }
  void add_contact(std::uint32_t id, const char* name, const char* handle) {
    engine::User record;
    record.id = id, record.name = name, record.detail = handle, record.contact = true;
    hub->on_user(record);
  }
  engine::PeerTransaction transfer(std::uint32_t id, std::int32_t state, bool outgoing,
                                   std::list<std::string> files, double time) {
    const std::uint32_t me = hub->my_id();
    engine::PeerTransaction r(id, state, outgoing ? me : petra, vimo::UUID(), outgoing ? petra : me,
                              vimo::UUID(), time, files, 2400000, false, "", {}, "");
    r.sender_device = outgoing ? hub->device_id() : "theirs";
    r.recipient_device = outgoing ? "theirs" : hub->device_id();
    return r;
  }
  static engine::LinkTransaction link(std::uint32_t id, std::int32_t state, const char* name,
                                      int downloads) {
    std::string title = name;
    return engine::LinkTransaction(id, title, 1766800000, std::string("http://127.0.0.1/l/k"),
                                   std::string("k"), downloads, 4096, state, vimo::UUID(), "", "",
                                   false);
  }
  QList<vorn::TransactionItem*> transaction_rows() const {
    return panel->home_view()->transactions()->findChildren<vorn::TransactionItem*>();
  }

  const std::uint32_t petra = 6201;
  std::unique_ptr<vorn::TrayIcon> tray;
  std::unique_ptr<TrayPanel> panel;
};

TEST_F(PanelScreens, TheMainPanelEmptyAndWithTransfersInEveryState) {
  EXPECT_EQ(panel->home_view(), panel->current_view());
  EXPECT_TRUE(transaction_rows().empty());
  shoot("main-panel-empty");
  panel->home_view()->show_links();
  settle(300);
  EXPECT_TRUE(panel->home_view()->links()->findChildren<vorn::LinkItem*>().isEmpty());
  shoot("main-panel-links-empty");
  panel->home_view()->show_transactions();

  add_contact(petra, "Petra Novak", "petra");
  const double now = QDateTime::currentSecsSinceEpoch();
  const struct {
    std::int32_t state;
    bool outgoing;
    const char* file;
  } transfers[] = {
      {status::waiting_acceptance, false, "holiday-photos.zip"},
      {status::transferring, true, "report-final.pdf"},
      {status::paused, false, "lecture.mp4"},
      {status::finished, true, "budget.ods"},
      {status::failed, false, "scan.tiff"},
      {status::rejected, true, "draft.docx"},
  };
  // The oldest first, as they came; the list shows the newest on top.
  std::uint32_t id = 9100;
  double when = now - 1800 * static_cast<double>(std::size(transfers));
  for (auto row = std::rbegin(transfers); row != std::rend(transfers); ++row) {
    when += 1800;
    hub->on_transaction(transfer(++id, row->state, row->outgoing, {row->file}, when));
  }
  wait_until(
      [&] { return transaction_rows().size() == static_cast<qsizetype>(std::size(transfers)); });
  EXPECT_EQ(static_cast<qsizetype>(std::size(transfers)), transaction_rows().size());
  shoot("main-panel-transfers");
}

TEST_F(PanelScreens, TheSendViewEmptyWithThreeFilesAndOnTheLinkPage) {
  panel->show_send();
  EXPECT_EQ(panel->send_view(), panel->current_view());
  EXPECT_FALSE(panel->send_view()->has_files());
  shoot("send-view-empty");

  panel->send_view()->files()->add_paths({bytes(make_file("minutes.pdf", 180000)),
                                          bytes(make_file("site plan.png", 2400000)),
                                          bytes(make_folder("drawings", 4, 300000))});
  wait_until([&] { return panel->send_view()->files()->paths().size() == 3; });
  EXPECT_EQ(3, panel->send_view()->files()->paths().size());
  shoot("send-view-files");

  panel->send_view()->set(1);
  settle();
  EXPECT_EQ(1, panel->send_view()->get());
  shoot("send-view-link");
}

TEST_F(PanelScreens, TheRecipientSearchsResults) {
  add_contact(petra, "Petra Novak", "petra");
  add_contact(petra + 1, "Peter Quince", "quince");
  add_contact(petra + 2, "Pearl Adeyemi", "pearl.a");
  panel->show_send();
  panel->send_view()->search()->set_text(QStringLiteral("pe"));
  wait_until([&] { return panel->send_view()->search()->results().size() >= 3u; });
  EXPECT_GE(panel->send_view()->search()->results().size(), 3u);
  shoot("send-view-search");
}

TEST_F(PanelScreens, TheLinkListWithAHoveredRow) {
  hub->on_link(link(9301, status::finished, "photos-2026.zip", 3));
  hub->on_link(link(9302, status::finished, "slides.pdf", 0));
  // A link that failed after it was listed keeps its row.
  hub->on_link(link(9303, status::transferring, "archive.tar", 0));
  hub->on_link(link(9303, status::failed, "archive.tar", 0));
  panel->home_view()->show_links();
  wait_until(
      [&] { return panel->home_view()->links()->findChildren<vorn::LinkItem*>().size() == 3; });
  const auto rows = panel->home_view()->links()->findChildren<vorn::LinkItem*>();
  ASSERT_EQ(3, rows.size());
  vorn::LinkItem* hovered =
      panel->home_view()->links()->findChild<vorn::LinkItem*>(QStringLiteral("link-9301"));
  ASSERT_NE(nullptr, hovered);
  vorn_test::enter(hovered);
  EXPECT_TRUE(hovered->delete_button()->isVisibleTo(hovered));
  shoot("main-panel-links");

  // A link deleted: the storage notice over the bottom of the list.
  vorn_test::leave(hovered);
  hub->on_link(link(9302, status::deleted, "slides.pdf", 0));
  wait_until([&] {
    vorn::StorageNotice* shown = panel->home_view()->links()->storage_notice();
    return shown != nullptr && shown->isVisible();
  });
  vorn::StorageNotice* notice = panel->home_view()->links()->storage_notice();
  ASSERT_NE(nullptr, notice);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_TRUE(panel->home_view()->links()->rect().contains(notice->geometry()));
  EXPECT_LE(notice->text_line()->heightForWidth(notice->text_line()->width()),
            notice->text_line()->height())
      << "the notice's text is cut";
  shoot("main-panel-link-deleted");
}

// A menu's entries each show whole; on a real screen (VORN_SCREENS_DIR
// set) the screen around `menu` and `beside` is kept as NAME.png.
void shoot_menu(QMenu* menu, const QRect& beside, const char* name) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  const QRect area = menu->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(menu->geometry())) << name << ": the menu leaves the screen";
  // An entry that cannot be chosen (the version) is still read: its colour
  // on the menu as drawn, next to its text.
  const QImage drawn = menu->grab().toImage();
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    if (!action->isEnabled()) {
      const QRect place = menu->actionGeometry(action);
      EXPECT_GE(vorn::contrast_ratio(menu->palette().color(QPalette::Disabled, QPalette::Text),
                                     drawn.pixelColor(place.right() - 4, place.center().y())),
                vorn::text_contrast)
          << name << ": " << action->text().toStdString();
    }
    EXPECT_LT(menu->fontMetrics().horizontalAdvance(action->text()),
              menu->actionGeometry(action).width())
        << name << ": " << action->text().toStdString();
  }
  const QString folder = qEnvironmentVariable("VORN_SCREENS_DIR");
  if (folder.isEmpty()) return;
  QTest::qWait(300);  // the menu's own fade
  const QRect shown = (menu->geometry() | beside).adjusted(-12, -12, 12, 12).intersected(area);
  const QPixmap picture =
      menu->screen()->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height());
  QDir().mkpath(folder);
  EXPECT_TRUE(
      picture.save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))));
}

TEST_F(PanelScreens, TheMainMenuUnderItsButtonAndTheTrayIconsMenu) {
  panel->show_main_menu();
  shoot_menu(panel->main_menu(), panel->frameGeometry(), "tray-main-menu");
  panel->main_menu()->hide();
  // The tray icon's menu, where the tray host opens it: under the icon.
  QRect icon = tray->system_tray_icon()->geometry();
  if (icon.isEmpty()) icon = QRect(panel->screen()->availableGeometry().topRight(), QSize(1, 1));
  panel->tray_menu()->popup(icon.bottomLeft());
  shoot_menu(panel->tray_menu(), icon, "tray-menu-signed-in");
  panel->tray_menu()->hide();
}

}  // namespace
