// Where the notifications go on a real desktop: the tray host of the
// virtual display lies over the top of the screen without leaving it out
// of the available area, as a dock without a strut does.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include "vorn-gui-qt/app/tray_icon.hh"
#include "vorn-gui-qt/panels/transaction_popup.hh"
#include "vorn-gui-qt/platform/tests/x11/x11_helpers.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"

namespace {

using vorn::NotificationStack;
using vorn::TransactionPopup;
using vorn_x11_test::wait_for;

TEST(PopupPlaceX11, IncomingTransfersLeaveTheTrayIconInSight) {
  ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
  vorn::TrayIcon tray(vorn::tray_white);
  tray.show();
  QSystemTrayIcon* icon = tray.system_tray_icon();
  // The icon first reports its size at the screen's origin, then where the
  // tray host (at the top right) embedded it.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  ASSERT_TRUE(wait_for([&] { return icon->geometry().left() > screen.center().x(); }))
      << "the tray host never placed the icon";
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_TRUE(area.contains(icon->geometry())) << "the tray is left out of the available area";

  // Two transfers and a message, as they come while the client runs (the
  // transfers' models are gone: their popups are painted as nobody's, and
  // get a sentence of their own).
  QList<QPointer<vorn::Popup>> shown;
  for (const char* file : {"holiday-photos.zip", "lecture.mp4"}) {
    auto* popup = new TransactionPopup(nullptr);
    popup->text()->setText(
        TransactionPopup::sentence(QStringLiteral("Petra Novak"), {QString::fromLatin1(file)}));
    NotificationStack::instance()->add(popup);
    shown.append(popup);
  }
  shown.append(NotificationStack::instance()->show_message(
      QStringLiteral("Sent"), QStringLiteral("report.pdf went to Petra."), 60000));
  for (const QPointer<vorn::Popup>& popup : shown) {
    ASSERT_TRUE(popup);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup.data()));
  }
  QTest::qWait(200);
  const QRect kept = icon->geometry();
  int below = kept.bottom();
  for (const QPointer<vorn::Popup>& popup : shown) {
    const QRect place = popup->frameGeometry();
    EXPECT_FALSE(place.intersects(kept)) << "a popup covers the tray icon";
    EXPECT_GT(place.top(), below) << "the popups stack below the icon, in order";
    EXPECT_TRUE(area.contains(place));
    below = place.bottom();
  }
  // With VORN_SCREENS_DIR set (a folder): the corner of the screen with
  // the tray and the popups, for docs/screens.
  const QString folder = qEnvironmentVariable("VORN_SCREENS_DIR");
  if (!folder.isEmpty()) {
    QRect corner = kept;
    for (const QPointer<vorn::Popup>& popup : shown) corner |= popup->frameGeometry();
    corner =
        corner.adjusted(-20, 0, 0, 20).intersected(QGuiApplication::primaryScreen()->geometry());
    corner.setTop(0);
    corner.setRight(QGuiApplication::primaryScreen()->geometry().right());
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
        0, corner.x(), corner.y(), corner.width(), corner.height());
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/popups-beside-the-tray.png")));
  }
  for (const QPointer<vorn::Popup>& popup : shown) delete popup.data();
}

}  // namespace
