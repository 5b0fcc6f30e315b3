// The login window's parts: its tabs and modes, keys, the tray icon, the
// link inside the password field, and painting in any mode.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include "login_fixture.hh"
#include "vorn-gui-qt/login/texts.hh"
#include "vorn-gui-qt/login/web/web_sign_in_window.hh"

namespace {

using vorn::LoginWindow;
using vorn_test::LoginFixture;

// The context string has to match the one the window translates its own texts with. When no
// translation is loaded, translate() gives back the source text, so the same expectations hold in
// any language.
QString text(const char* source) {
  return QCoreApplication::translate("vorn::LoginWindow", source);
}

using LoginWindowTest = LoginFixture;

// The settings are cleared before the test, so start() opens on the sign-up tab. Real mouse clicks
// then drive the tabs, and the fields, the reset link and the main button's text show which form
// is up.
TEST_F(LoginWindowTest, TheTabsSwitchTheFormButNotWhileBusyOrOntoThemselves) {
  LoginWindow& w = make_window(false);
  w.start();
  EXPECT_EQ(QSize(LoginWindow::window_width, LoginWindow::window_height), w.size());
  ASSERT_EQ(LoginWindow::mode_sign_up, w.mode());
  EXPECT_FALSE(w.full_name_field()->isHidden());
  EXPECT_TRUE(w.reset_link()->isHidden());
  EXPECT_EQ(text(vorn::login_texts::sign_up_tab), w.main_button()->text());

  QTest::mouseClick(w.sign_up_tab(), Qt::LeftButton);
  EXPECT_EQ(LoginWindow::mode_sign_up, w.mode()) << "the active tab";
  QTest::mouseClick(w.log_in_tab(), Qt::LeftButton);
  ASSERT_EQ(LoginWindow::mode_log_in, w.mode());
  EXPECT_TRUE(w.full_name_field()->isHidden());
  EXPECT_FALSE(w.reset_link()->isHidden());
  EXPECT_EQ(text(vorn::login_texts::log_in_tab), w.main_button()->text());

  // Busy is a mode like the other two, so a click that got through would replace it with sign-up
  // or log-in and fail the check below. Both tabs are clicked because either might still react.
  w.set_mode(LoginWindow::mode_busy, true);
  QTest::mouseClick(w.sign_up_tab(), Qt::LeftButton);
  QTest::mouseClick(w.log_in_tab(), Qt::LeftButton);
  EXPECT_EQ(LoginWindow::mode_busy, w.mode());
  EXPECT_FALSE(w.spinner()->isHidden());
}

TEST_F(LoginWindowTest, NothingMovesWhenTheWindowBecomesBusy) {
  LoginWindow& w = make_window(false);
  w.start();
  w.show();
  QTest::mouseClick(w.log_in_tab(), Qt::LeftButton);
  ASSERT_EQ(LoginWindow::mode_log_in, w.mode());
  // Showing the window and switching the tab leave layout work in the event queue. It has to be
  // done before the positions are recorded, or a late layout would look like a move caused by the
  // busy mode.
  QCoreApplication::processEvents();
  const QList<QWidget*> parts = {w.sign_up_tab(), w.log_in_tab(),     w.web_button(),
                                 w.email_field(), w.password_field(), w.main_button()};
  QList<QRect> before;
  for (QWidget* part : parts) before.append(part->geometry());
  w.set_mode(LoginWindow::mode_busy, true);
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.spinner()->isVisible());
  // The geometry covers position and size inside the parent, so a button that only grows or
  // shrinks fails too. The streamed index tells which entry of the list moved.
  for (int i = 0; i < parts.size(); ++i) EXPECT_EQ(before[i], parts[i]->geometry()) << i;
  // The spinner sits between the tabs.
  EXPECT_GT(w.spinner()->geometry().left(), w.sign_up_tab()->geometry().right());
  // QRect::right() is the last column inside the rectangle, so a strict comparison means no shared
  // column: a tab at x 10 with width 50 ends at 59, and the spinner may start at 60.
  EXPECT_LT(w.spinner()->geometry().right(), w.log_in_tab()->geometry().left());
}

TEST_F(LoginWindowTest, ReturnSubmitsEscapeMinimizesAndTheKeypadEnterDoesNothing) {
  LoginWindow& w = make_window(false);
  w.start();
  w.set_mode(LoginWindow::mode_log_in, true);
  QTest::keyClick(&w, Qt::Key_Enter);
  // Nothing has cleared the record since the window was made, so this also proves that start() and
  // set_mode() emitted nothing. That is why the keypad's key is tried before Return, which does
  // leave a signal behind.
  EXPECT_TRUE(emitted.names.empty());
  QTest::keyClick(&w, Qt::Key_Return);
  EXPECT_TRUE(emitted.has("login_failed")) << "the empty form was submitted";
  EXPECT_EQ(text(vorn::login_texts::email_missing_log_in), message());
  QTest::keyClick(&w, Qt::Key_Escape);
  // The window state is a set of flags, so only the one bit is tested and others may be set beside
  // it.
  EXPECT_TRUE(w.windowState() & Qt::WindowMinimized);
}

TEST_F(LoginWindowTest, TheTrayIconShowsOnlyWhileTheWindowIsHidden) {
  LoginWindow& w = make_window(false);
  w.start();
  ASSERT_TRUE(w.isVisible());
  EXPECT_FALSE(tray->system_tray_icon()->isVisible());
  w.hide();
  EXPECT_TRUE(tray->system_tray_icon()->isVisible());
  // The slot is called directly with the reason Qt gives for a plain click, so the test needs no
  // real click on a system tray.
  w.on_tray_activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(tray->system_tray_icon()->isVisible());
}

TEST_F(LoginWindowTest, TheResetLinkSitsInThePasswordFieldAndTypingStopsBeforeIt) {
  LoginWindow& w = make_window(false);
  w.start();
  w.set_mode(LoginWindow::mode_log_in, true);
  const QLineEdit* field = w.password_field();
  const QLabel* link = w.reset_link();
  EXPECT_EQ(field, link->parentWidget());
  // With a field 200 wide and a link 60 wide, the link starts at 200 - 60 - 5 = 135 and the right
  // text margin is 65, so typed text ends where the link begins.
  EXPECT_EQ(field->width() - link->width() - 5, link->x());
  // The halves are rounded down one by one, as the expectation has to be: heights 36 and 17 give
  // 18 - 8 = 10, while half of their difference would give 9.
  EXPECT_EQ(field->height() / 2 - link->height() / 2, link->y());
  EXPECT_EQ(link->width() + 5, field->textMargins().right());
  EXPECT_EQ(LoginWindow::field_width, field->width());
  EXPECT_EQ(LoginWindow::field_height, field->height());
}

TEST_F(LoginWindowTest, TheTopLinksKeepClearOfTheWindowsCorners) {
  for (int mode : {LoginWindow::mode_log_in, LoginWindow::mode_sign_up}) {
    // Each pass gets a new window and the one before is destroyed, so no reference or widget
    // pointer may be carried from one pass to the next.
    LoginWindow& w = make_window(false);
    w.start();
    w.set_mode(mode, true);
    w.show();
    QCoreApplication::processEvents();
    const QRect proxy = w.proxy_link()->geometry();
    const QRect corner = w.corner_link()->geometry();
    const QPoint proxy_at = w.proxy_link()->mapTo(&w, QPoint(0, 0));
    // The mapped point lies at x = width, one past the link's last column, so the gap to the
    // window's edge is exactly the inset: a window 400 wide with an inset of 10 expects 390.
    const QPoint corner_at = w.corner_link()->mapTo(&w, QPoint(corner.width(), 0));
    EXPECT_EQ(LoginWindow::corner_inset, proxy_at.x()) << "mode " << mode;
    EXPECT_EQ(LoginWindow::corner_inset, proxy_at.y()) << "mode " << mode;
    EXPECT_EQ(w.width() - LoginWindow::corner_inset, corner_at.x()) << "mode " << mode;
    EXPECT_EQ(LoginWindow::corner_inset, corner_at.y()) << "mode " << mode;
    EXPECT_FALSE(proxy.intersects(corner));
    // Their room above costs the form nothing: a message of two lines
    // under the longest form still shows whole.
    w.show_error(
        QStringLiteral("The service cannot be reached just now; check the network "
                       "connection or the proxy settings and try again."));
    QCoreApplication::processEvents();
    const QLabel* message = w.message_label();
    // This proves that the message really wraps onto a second line at the label's width. Without
    // it the check of the lower edge could pass with a message of one line.
    EXPECT_GE(message->heightForWidth(message->width()), 2 * message->fontMetrics().height());
    EXPECT_LE(message->mapTo(&w, QPoint(0, message->height())).y(), w.height()) << "mode " << mode;
  }
}

TEST_F(LoginWindowTest, PaintingWorksInEveryModeAndBeforeTheStart) {
  LoginWindow& w = make_window(false);
  // No tab is active until start() has chosen one, so the paint code meets a null tab here and
  // must cope with it.
  EXPECT_EQ(nullptr, w.active_tab());
  const QImage before = w.grab().toImage();
  EXPECT_FALSE(before.isNull()) << "no tab to point at yet";
  w.start();
  for (int mode : {LoginWindow::mode_log_in, LoginWindow::mode_sign_up, LoginWindow::mode_busy}) {
    w.set_mode(mode, true);
    // The busy mode keeps an active tab as well, and the lines below dereference it, so a null
    // pointer has to end the test here.
    ASSERT_NE(nullptr, w.active_tab());
    const QImage picture = w.grab().toImage();
    // The notch: the lighter grey reaches above the line under the tab.
    const QWidget* tab = w.active_tab();
    // The sample point is in the middle of the tab's width and 13 - 3 = 10 pixels below its lower
    // edge. It is mapped to window coordinates because the picture is of the whole window.
    const QPoint under = tab->mapTo(&w, QPoint(tab->width() / 2, tab->height() + 13 - 3));
    EXPECT_EQ(QColor(248, 248, 248), picture.pixelColor(under)) << "mode " << mode;
  }
}

TEST_F(LoginWindowTest, LabelsShowOutsideTextsAsPlainText) {
  LoginWindow& w = make_window(false);
  w.start();
  w.show_error(QStringLiteral("<b>bold</b><img src=\"file:///etc/passwd\">"));
  // Left to its default, a QLabel guesses the format and would render such a string as rich text,
  // image included. The fixed plain format shows the tags as characters.
  EXPECT_EQ(Qt::PlainText, w.message_label()->textFormat());
  EXPECT_TRUE(w.isVisible());
}

TEST_F(LoginWindowTest, TheWebSignInWindowOpensOverTheLoginWindowNotInTheCorner) {
  LoginWindow& w = make_window(false);
  w.start();
  // Made as the web sign-in button makes it, without its page.
  vorn::WebSignInWindow web(QString(), &w, false);
  const QPoint screen = QGuiApplication::primaryScreen()->geometry().center();
  const QPoint login = w.frameGeometry().center();
  const QPoint opened = web.frameGeometry().center();
  // manhattanLength() adds the horizontal and vertical distances, so an offset of 3 and 4 counts
  // as 7 and passes, while 5 and 4 makes 9 and fails. The slack leaves room for rounding and
  // window frames.
  EXPECT_LE((login - screen).manhattanLength(), 8) << login.x() << "," << login.y();
  EXPECT_LE((opened - login).manhattanLength(), 8) << opened.x() << "," << opened.y();
  EXPECT_NE(QPoint(0, 0), web.pos());
}

}  // namespace
