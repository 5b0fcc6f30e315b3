// The real web view once, on an X server (Xvfb), against the local
// service's sign-in page: the person signs in on the page, the redirect
// brings the token back unloaded, the hub signs in with it, and only the
// page's lasting cookie is kept. Without TOLVANE_TEST_WEB_VIEW these tests
// are skipped: the CTest test login_web_view sets it.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <vector>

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
    // The page as the person sees it, for the screenshots: once the page
    // has drawn its form (more than the blank of a page still loading).
    QImage page;
    auto drawn = [&] {
      page = web->grab().toImage();
      QSet<QRgb> colours;
      for (int y = 0; y < page.height(); y += 4)
        for (int x = 0; x < page.width(); x += 4) colours.insert(page.pixel(x, y));
      return colours.size() > 8;
    };
    EXPECT_TRUE(wait_until(drawn, std::chrono::seconds(60))) << "the page never drew";
    QDir().mkpath(QString::fromStdString(screens));
    EXPECT_TRUE(page.save(QString::fromStdString(screens) + QStringLiteral("/login-web-page.png")));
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

// A page server of its own on a loopback port: every request it is sent is
// recorded, and each is answered with `answer` (the whole HTTP response).
class PageServer {
 public:
  explicit PageServer(std::function<QByteArray(const QByteArray& request)> answer)
      : answer_(std::move(answer)) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          QByteArray& got = pending_[socket];
          got += socket->readAll();
          if (!got.contains("\r\n\r\n")) return;
          requests_.push_back(got.left(got.indexOf("\r\n")));
          socket->write(answer_(got));
          socket->disconnectFromHost();
          pending_.erase(socket);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QString address(const char* path) const {
    return QStringLiteral("http://127.0.0.1:%1%2")
        .arg(server_.serverPort())
        .arg(QLatin1String(path));
  }
  const std::vector<QByteArray>& requests() const { return requests_; }

 private:
  std::function<QByteArray(const QByteArray&)> answer_;
  QTcpServer server_;
  std::map<QTcpSocket*, QByteArray> pending_;
  std::vector<QByteArray> requests_;
};

QByteArray http_answer(const QByteArray& head, const QByteArray& body) {
  return head +
         "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// The sign-in page sends the window to a page of another origin (a
// look-alike with its own password field): the window never asks for it
// and says why.
TEST_F(WebSignInView, PagesOfAnotherOriginAreNeverLoaded) {
  PageServer foreign([](const QByteArray&) {
    return http_answer("HTTP/1.1 200 OK", "<form><input type=password></form>");
  });
  const QString elsewhere = foreign.address("/steal");
  const struct {
    const char* what;
    QByteArray answer;
  } rows[] = {
      {"a redirect", http_answer("HTTP/1.1 302 Found\r\nLocation: " + elsewhere.toUtf8(), "")},
      {"a refresh", http_answer("HTTP/1.1 200 OK",
                                "<html><head><meta http-equiv=\"refresh\" content=\"0; url=" +
                                    elsewhere.toUtf8() + "\"></head><body>wait</body></html>")},
      {"a script",
       http_answer("HTTP/1.1 200 OK", "<html><body><script>window.location.href='" +
                                          elsewhere.toUtf8() + "';</script></body></html>")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const QByteArray answer = row.answer;
    PageServer own([answer](const QByteArray&) { return answer; });
    vimo::os::setenv(vorn::web_sign_in::env_page, own.address("/authorize").toStdString(), true);
    auto web = std::make_unique<vorn::WebSignInWindow>(QStringLiteral("client"), nullptr, true);
    web->show();
    ASSERT_TRUE(wait_until([&] { return !web->refusal().isEmpty(); }, std::chrono::seconds(60)))
        << "the window never refused the page; own requests: " << own.requests().size();
    EXPECT_FALSE(own.requests().empty());
    EXPECT_TRUE(web->refusal().contains(QStringLiteral("/steal"))) << web->refusal().toStdString();
    // The refused page is never asked for, not even a moment later.
    wait_until([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(foreign.requests().empty()) << foreign.requests().front().toStdString();
    const std::string screens = vimo::os::getenv("TOLVANE_SCREENS_DIR", "");
    if (!screens.empty() && std::string(row.what) == "a script") {
      QDir().mkpath(QString::fromStdString(screens));
      web->grab().save(QString::fromStdString(screens) + QStringLiteral("/login-web-refused.png"));
    }
  }
}

}  // namespace
