// The proxy form, what it stores, and the proxy the engine then uses: a
// sign-in goes through a proxy of the test's.
#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "engine/facade/session_entries.hh"
#include "login_fixture.hh"
#include "vimo/core/environment.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/login/proxy/proxy_settings_form.hh"
#include "vorn-gui-qt/login/texts.hh"

namespace {

using vorn::LoginWindow;
using vorn::ProxySettingsForm;
using vorn_test::LoginFixture;

vorn::SettingsGroup& proxy_group() { return vorn::settings()[vorn::keys::proxy_group]; }

// RecordingProxy keeps the request heads it sees and answers each with
// 407 (credentials wanted), closing the connection.
class RecordingProxy {
 public:
  // Port 0 lets the system choose a free port, so parallel runs do not collide; port() tells which
  // one it became.
  RecordingProxy() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      // One signal may stand for several waiting connections, so the queue is emptied until it
      // returns null.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The socket is also the context object of the connection, so the lambda is dropped
        // together with the socket it captured.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // TCP may deliver a request head in pieces. They are gathered per socket until the blank
          // line that ends a head has arrived; until then nothing is recorded or answered.
          buffer_[socket] += socket->readAll();
          const int end = buffer_[socket].indexOf("\r\n\r\n");
          if (end < 0) return;
          heads.append(QString::fromUtf8(buffer_[socket].left(end)));
          buffer_[socket].clear();
          socket->write(
              "HTTP/1.1 407 Proxy Authentication Required\r\n"
              "Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n"
              "Connection: close\r\n\r\n");
          // Qt sends what is still waiting to be written before it closes the connection, so the
          // answer above is not lost.
          socket->disconnectFromHost();
        });
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }
  QStringList heads;

 private:
  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> buffer_;
};

class ProxyForm : public LoginFixture {
 protected:
  // Opens the form the way a person does, by clicking the link. The reference holds until the next
  // call, because a second opening replaces the form.
  ProxySettingsForm& open_form() {
    QTest::mouseClick(window->proxy_link(), Qt::LeftButton);
    EXPECT_NE(nullptr, window->proxy_form());
    return *window->proxy_form();
  }
  // Host and port start with values that no test expects, so an expected empty host and port 0
  // must have been written by the engine. The results come back through references because
  // ASSERT_EQ can only be used in a function returning void.
  void stored_proxy(std::int32_t kind, std::string& host, std::uint16_t& port) {
    host = "unread";
    port = 1;
    ASSERT_EQ(1, engine::api::proxy(hub->engine(), kind, host, port));
  }
};

TEST_F(ProxyForm, FirstOpeningIsOffAndTheBoxSwitchesExactlyTheFourFields) {
  // A value that looks like consent but is not the stored form of "on" must leave the proxy
  // switched off.
  proxy_group().set(vorn::keys::proxy_enabled, QStringLiteral("yes"));
  make_window(false).start();
  ProxySettingsForm& form = open_form();
  EXPECT_EQ(Qt::Unchecked, form.enable_box()->checkState()) << "only the on value is on";
  // The loop below casts each dependent to a line edit, so whatever joins this list has to be one,
  // or the cast and this count must change with it.
  ASSERT_EQ(4u, form.dependents().size());
  for (QWidget* field : form.dependents()) {
    EXPECT_FALSE(field->isEnabled());
    EXPECT_TRUE(static_cast<QLineEdit*>(field)->text().isEmpty());
  }
  form.enable_box()->setCheckState(Qt::Checked);
  for (QWidget* field : form.dependents()) EXPECT_TRUE(field->isEnabled());
  EXPECT_TRUE(form.save_button()->isEnabled());
  EXPECT_EQ(QLineEdit::Password, form.password_field()->echoMode());
}

TEST_F(ProxyForm, AUsualHostNameAndTheNoteShowWhole) {
  make_window(false).start();
  ProxySettingsForm& form = open_form();
  form.enable_box()->setCheckState(Qt::Checked);
  form.show();
  QCoreApplication::processEvents();
  for (const char* host : {"proxy.example.com", "proxy.corp.example.org", "192.168.100.200"}) {
    QLineEdit* field = form.host_field();
    const QMargins text = field->textMargins();
    // The line edit's frame and its own side margins take a few pixels.
    const int room = field->contentsRect().width() - text.left() - text.right() - 8;
    EXPECT_LE(field->fontMetrics().horizontalAdvance(QString::fromLatin1(host)), room) << host;
  }
  for (QLabel* label : form.findChildren<QLabel*>()) {
    // Empty and hidden labels have no text to cut off, so their sizes prove nothing.
    if (label->text().isEmpty() || !label->isVisible()) continue;
    EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
  }
}

// The height of the dark marks a field draws inside its frame: its text,
// or the dots that hide it.
int ink_height(QLineEdit* field) {
  const QImage image = field->grab().toImage();
  // Three pixels are taken off each side so that the field's dark frame is not counted as text.
  const QRect inside = field->contentsRect().adjusted(3, 3, -3, -3);
  int top = -1;
  int bottom = -1;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      // qGray() runs from 0 for black to 255 for white, so pixels in the lighter half, such as the
      // background and faint smoothing at the edges, are passed over.
      if (qGray(image.pixel(x, y)) >= 128) continue;
      if (top < 0) top = y;
      bottom = y;
      // One dark pixel is enough for a row, so the scan goes on with the next one.
      break;
    }
  }
  // Both ends count: dark rows 8 to 14 give 14 - 8 + 1 = 7. A field without dark pixels gives 0.
  return top < 0 ? 0 : bottom - top + 1;
}

TEST_F(ProxyForm, PasswordDotsAreNoTallerThanTheLettersBeside) {
  make_window(false).start();
  ProxySettingsForm& form = open_form();
  form.enable_box()->setCheckState(Qt::Checked);
  form.show();
  // Letters of the font's x-height only, beside the hidden password.
  form.user_field()->setText(QStringLiteral("uvwxz"));
  form.password_field()->setText(QStringLiteral("secret"));
  // With the focus on the box neither field draws a text cursor, which is a dark bar taller than
  // small letters and would spoil both heights.
  form.enable_box()->setFocus();
  QCoreApplication::processEvents();
  const int letters = ink_height(form.user_field());
  const int dots = ink_height(form.password_field());
  ASSERT_GT(letters, 0);
  // No dots at all would measure 0 and pass the comparison below, so an empty picture has to fail
  // first.
  ASSERT_GT(dots, 0) << "the password shows nothing";
  EXPECT_LE(dots, letters) << "dots of " << dots << " px beside letters of " << letters << " px";
}

TEST_F(ProxyForm, APortOutsideZeroTo65535IsNeverSavedNorCut) {
  make_window(false).start();
  ProxySettingsForm& form = open_form();
  form.enable_box()->setCheckState(Qt::Checked);
  QTest::keyClicks(form.port_field(), QStringLiteral("ab"));
  EXPECT_TRUE(form.port_field()->text().isEmpty()) << "letters are refused while typing";
  for (const char* port : {"65536", "99999"}) {
    SCOPED_TRACE(port);
    form.show();
    // A validator filters what is typed but not what setText() puts in, so this gets a number past
    // it and leaves the refusal to the save button.
    form.port_field()->setText(QString::fromLatin1(port));
    int saved = 0;
    QObject::connect(&form, &ProxySettingsForm::saved, [&saved] { ++saved; });
    form.save_button()->click();
    EXPECT_EQ(0, saved);
    EXPECT_TRUE(form.isVisible()) << "the form stays open";
    EXPECT_EQ(
        QCoreApplication::translate("vorn::ProxySettingsForm", vorn::login_texts::proxy_bad_port),
        form.status_label()->text());
    // Refusing means that nothing is written, not even a shortened number.
    EXPECT_FALSE(proxy_group().exists(vorn::keys::proxy_port));
  }
  // A port stored by hand above 65535 is refused too: no proxy at all.
  proxy_group().set(vorn::keys::proxy_enabled, vorn::keys::proxy_on);
  proxy_group().set(vorn::keys::proxy_host, QStringLiteral("proxy.example"));
  // In sixteen bits 65537 would wrap to 65537 - 65536 = 1, which looks like a valid port. The
  // value is written straight to the settings because the form would not store it.
  proxy_group().set(vorn::keys::proxy_port, QStringLiteral("65537"));
  window->apply_proxy_settings();
  std::string host;
  std::uint16_t port = 0;
  stored_proxy(0, host, port);
  EXPECT_EQ("", host) << "not cut to port 1";
  EXPECT_TRUE(window->message_label()->text().contains(QLatin1String("65537")));
}

TEST_F(ProxyForm, SavedValuesReachTheEngineByKind) {
  LoginWindow& w = make_window(false);
  w.start();
  // The kind is the engine's slot that should hold the proxy: 0 for a bare host, 1 for one with
  // the https prefix, which stays part of the host. With -1 neither slot matches, so both are
  // expected empty.
  const struct {
    bool on;
    const char* host;
    const char* port;
    std::int32_t kind;
    const char* engine_host;
    std::uint16_t engine_port;
  } rows[] = {
      {true, "  proxy.example ", "3128", 0, "proxy.example", 3128},
      {true, "https://tls.example", "443", 1, "https://tls.example", 443},
      {false, "proxy.example", "3128", -1, "", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.host);
    ProxySettingsForm& form = open_form();
    form.enable_box()->setCheckState(row.on ? Qt::Checked : Qt::Unchecked);
    form.host_field()->setText(QString::fromLatin1(row.host));
    form.port_field()->setText(QString::fromLatin1(row.port));
    form.user_field()->setText(QStringLiteral("ülrich"));
    form.save_button()->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(QString::fromLatin1(row.host), proxy_group().get(vorn::keys::proxy_host).toString())
        << "stored as typed, also while off";
    // Both slots are read after each save, so a leftover shows: the second row must empty slot 0,
    // which the first one filled, and the third must empty slot 1.
    for (std::int32_t kind : {0, 1}) {
      std::string host;
      std::uint16_t port = 0;
      stored_proxy(kind, host, port);
      EXPECT_EQ(kind == row.kind ? row.engine_host : "", host) << "kind " << kind;
      EXPECT_EQ(kind == row.kind ? row.engine_port : 0, port) << "kind " << kind;
    }
  }
  // A QPointer turns null when its object is destroyed, so it can tell that the old form is gone,
  // which a plain pointer could not.
  QPointer<ProxySettingsForm> first = w.proxy_form();
  open_form();
  EXPECT_TRUE(first.isNull()) << "a second opening replaces the first form";
}

TEST_F(ProxyForm, ASignInGoesThroughTheSavedProxy) {
  // The variable is set before make_hub() builds the hub that this test signs in with, and removed
  // at the end so that later tests in the same process do not inherit it.
  vimo::os::setenv("TOLVANE_SIGN_IN_SECONDS", "4", true);
  make_hub();
  RecordingProxy proxy;
  LoginWindow& w = make_window(false);
  w.start();
  ProxySettingsForm& form = open_form();
  form.enable_box()->setCheckState(Qt::Checked);
  form.host_field()->setText(QStringLiteral("127.0.0.1"));
  form.port_field()->setText(QString::number(proxy.port()));
  form.user_field()->setText(QStringLiteral("ülrich"));
  form.password_field()->setText(QStringLiteral("pässwort"));
  form.save_button()->click();
  w.set_mode(LoginWindow::mode_log_in, true);
  w.email_field()->setText(QStringLiteral("ada@example.com"));
  w.password_field()->setText(QStringLiteral("secret"));
  w.main_button()->click();
  // The proxy lives in this thread and is driven by its event loop, so it can only take the
  // request and answer it while the test waits here.
  ASSERT_TRUE(wait_until([&] { return !proxy.heads.isEmpty(); }));
  // The engine asks the proxy for the service's address (absolute form).
  EXPECT_TRUE(proxy.heads.front().startsWith(
      QStringLiteral("POST http://127.0.0.1:%1/").arg(service->api_port())))
      << proxy.heads.front().toStdString();
  // The sign-in has to be over before its signals are judged; "logged_in" would be missing anyway
  // while the window is still busy.
  ASSERT_TRUE(wait_until([&] { return w.mode() != LoginWindow::mode_busy; }));
  EXPECT_FALSE(emitted.has("logged_in")) << "the proxy let nothing through";
  EXPECT_FALSE(message().isEmpty());
  vimo::os::unsetenv("TOLVANE_SIGN_IN_SECONDS");
}

}  // namespace
