// The real web view once, on an X server (Xvfb), against the local
// service's sign-in page: the person signs in on the page, the redirect
// brings the token back unloaded, the hub signs in with it, and only the
// page's lasting cookie is kept. Without TOLVANE_TEST_WEB_VIEW these tests
// are skipped: the CTest test login_web_view sets it.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "login_fixture.hh"
#include "vimo/core/environment.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/login/texts.hh"
#include "vorn-gui-qt/login/web/persistent_cookie_jar.hh"
#include "vorn-gui-qt/login/web/web_sign_in_window.hh"

namespace {

using vorn::LoginWindow;

class WebSignInView : public vorn_test::LoginFixture {
 protected:
  void SetUp() override {
    if (vimo::os::getenv("TOLVANE_TEST_WEB_VIEW", "").empty())
      GTEST_SKIP() << "needs an X server and the browser engine (CTest: login_web_view)";
    LoginFixture::SetUp();
    const int port = control("GET", "/web-sign-in")["port"];
    vimo::os::setenv(vorn::web_sign_in::env_page,
                     "http://127.0.0.1:" + std::to_string(port) + "/authorize", true);
  }
  // The page's requests the provider served so far.
  nlohmann::json page_requests() { return control("GET", "/web-sign-in/requests"); }
};

TEST_F(WebSignInView, ThePersonSignsInOnTheProvidersPageAndComesBackSignedUp) {
  LoginWindow& w = make_window(false);
  w.start();
  w.email_field()->setText(QStringLiteral("yves@example.com"));
  w.web_button()->click();
  vorn::WebSignInWindow* web = w.web_window();
  ASSERT_NE(nullptr, web);
  EXPECT_TRUE(web->isVisible());
  ASSERT_TRUE(wait_until([&] { return !page_requests().empty(); }, std::chrono::seconds(60)))
      << "the page was never asked for";
  const std::string screens = vimo::os::getenv("TOLVANE_SCREENS_DIR", "");
  if (!screens.empty()) {
    // The page as the person sees it, for the screenshots.
    wait_until([] { return false; }, std::chrono::milliseconds(1500));
    QDir().mkpath(QString::fromStdString(screens));
    web->grab().save(QString::fromStdString(screens) + QStringLiteral("/login-web-page.png"));
  }
  // The address field has the focus (its page says autofocus): Return
  // sends the form.
  QWidget* view = web->centralWidget();
  ASSERT_NE(nullptr, view);
  web->activateWindow();
  bool sent = false;
  ASSERT_TRUE(wait_until(
      [&] {
        QWidget* target = view->focusProxy() != nullptr ? view->focusProxy() : view;
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        for (const auto& request : page_requests())
          if (request["method"] == "POST") sent = true;
        return sent;
      },
      std::chrono::seconds(60)));
  ASSERT_TRUE(wait_until([&] { return emitted.has("signed_up") || emitted.has("login_failed"); },
                         std::chrono::seconds(60)))
      << w.message_label()->text().toStdString();
  EXPECT_TRUE(emitted.has("signed_up")) << w.message_label()->text().toStdString();
  EXPECT_FALSE(web->isVisible()) << "the window goes once the answer came";
  EXPECT_FALSE(web->result().isEmpty());
  EXPECT_TRUE(vorn::settings()[vorn::keys::login_group].exists(vorn::keys::web_sign_in_marker));

  QFile cookies(web->cookie_jar()->file_path());
  ASSERT_TRUE(cookies.open(QIODevice::ReadOnly));
  const QByteArray kept = cookies.readAll();
  EXPECT_TRUE(kept.contains("provider_person=")) << "the lasting cookie is kept";
  EXPECT_FALSE(kept.contains("provider_visit=")) << "the session cookie is not";
  EXPECT_EQ(QFile::ReadOwner | QFile::WriteOwner,
            cookies.permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                     QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));
}

}  // namespace
