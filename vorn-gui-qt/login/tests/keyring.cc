// The saved password and the proxy password through a real desktop keyring
// (a gnome-keyring-daemon of the test's own, in a session bus of its own:
// login/tests/with_keyring.sh). Without TOLVANE_TEST_KEYRING these tests
// are skipped: the keyring test sets it.
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "login_fixture.hh"
#include "vimo/core/environment.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/login/keyring.hh"
#include "vorn-gui-qt/login/proxy/proxy_settings_form.hh"

namespace {

using vorn::LoginWindow;
namespace keyring = vorn::keyring;

class KeyringRoundTrip : public vorn_test::LoginFixture {
 protected:
  void SetUp() override {
    if (vimo::os::getenv("TOLVANE_TEST_KEYRING", "").empty())
      GTEST_SKIP() << "needs the keyring of login/tests/with_keyring.sh (CTest: login_keyring)";
    LoginFixture::SetUp();
  }

  keyring::Answer read(const QString& entry) {
    QObject context;
    keyring::Answer result;
    bool done = false;
    keyring::read(entry, &context, [&](const keyring::Answer& answer) {
      result = answer;
      done = true;
    });
    EXPECT_TRUE(wait_until([&] { return done; }));
    return result;
  }

  // Waits until the keyring holds `value` under `entry`.
  bool holds(const QString& entry, const QString& value) {
    return wait_until([&] {
      const keyring::Answer answer = read(entry);
      return answer.outcome == keyring::Outcome::done && answer.value == value;
    });
  }

  // Whether any file under the configuration folder holds `secret`.
  static bool config_holds(const QString& secret) {
    vorn::settings().sync();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret.toUtf8())) return true;
    }
    return false;
  }
};

TEST_F(KeyringRoundTrip, TheSavedPasswordComesBackAndSignsInByItself) {
  const QString email = QStringLiteral("zoë@example.com");
  const QString password = QStringLiteral("pässwörd – ключ 🔑");
  LoginWindow& w = make_window();
  w.start();
  settle_keyring();
  EXPECT_TRUE(w.keyring_available());
  w.full_name_field()->setText(QStringLiteral("Zoë"));
  w.email_field()->setText(email);
  w.password_field()->setText(password);
  w.main_button()->click();
  ASSERT_TRUE(wait_until([&] { return emitted.has("signed_up") || emitted.has("signup_failed"); }));
  ASSERT_TRUE(emitted.has("signed_up"));
  ASSERT_TRUE(holds(keyring::account_entry(email), password));
  EXPECT_FALSE(config_holds(password)) << "no password under the configuration folder";

  make_hub();
  LoginWindow& next = make_window(true);
  EXPECT_EQ(email, next.email_field()->text());
  next.start();
  EXPECT_FALSE(next.isVisible()) << "it signs in by itself";
  ASSERT_TRUE(wait_until([&] { return emitted.has("logged_in") || emitted.has("login_failed"); }));
  EXPECT_TRUE(emitted.has("logged_in"));
  EXPECT_EQ(password, next.password_field()->text());

  // Another address has no password of its own.
  EXPECT_EQ(keyring::Outcome::missing,
            read(keyring::account_entry(QStringLiteral("other@example.com"))).outcome);
  // Forgetting the login takes the password out of the keyring.
  next.clear_saved_login(true);
  EXPECT_TRUE(wait_until(
      [&] { return read(keyring::account_entry(email)).outcome == keyring::Outcome::missing; }));
}

TEST_F(KeyringRoundTrip, PlainPasswordsInTheSettingsMoveToTheKeyringOnce) {
  const QString email = QStringLiteral("ada@example.com");
  vorn::SettingsGroup& login = vorn::settings()[vorn::keys::login_group];
  vorn::SettingsGroup& proxy = vorn::settings()[vorn::keys::proxy_group];
  login.set(vorn::keys::saved_email, email);
  login.set(vorn::keys::legacy_password, QStringLiteral("old plain one"));
  proxy.set(vorn::keys::proxy_enabled, vorn::keys::proxy_on);
  proxy.set(vorn::keys::proxy_host, QStringLiteral("proxy.example"));
  proxy.set(vorn::keys::proxy_port, QStringLiteral("3128"));
  proxy.set(vorn::keys::proxy_user, QStringLiteral("ülrich"));
  proxy.set(vorn::keys::legacy_password, QStringLiteral("old proxy one"));
  vorn::settings().sync();
  ASSERT_TRUE(config_holds(QStringLiteral("old plain one")));

  LoginWindow& w = make_window(true);
  EXPECT_EQ(QStringLiteral("old plain one"), w.password_field()->text());
  EXPECT_FALSE(login.exists(vorn::keys::legacy_password));
  EXPECT_FALSE(proxy.exists(vorn::keys::legacy_password));
  EXPECT_FALSE(config_holds(QStringLiteral("old plain one")));
  EXPECT_FALSE(config_holds(QStringLiteral("old proxy one")));
  EXPECT_TRUE(holds(keyring::account_entry(email), QStringLiteral("old plain one")));
  EXPECT_TRUE(holds(keyring::proxy_entry(), QStringLiteral("old proxy one")));

  // The next window reads both from the keyring.
  window.reset();
  LoginWindow& next = make_window(true);
  settle_keyring();
  EXPECT_EQ(QStringLiteral("old plain one"), next.password_field()->text());
  QTest::mouseClick(next.proxy_link(), Qt::LeftButton);
  ASSERT_NE(nullptr, next.proxy_form());
  QLineEdit* field = next.proxy_form()->password_field();
  EXPECT_TRUE(wait_until([&] { return field->text() == QStringLiteral("old proxy one"); }));
}

TEST_F(KeyringRoundTrip, TheProxyFormKeepsItsPasswordInTheKeyringOnly) {
  const QString secret = QStringLiteral("prøxy-sécret");
  LoginWindow& w = make_window(false);
  w.start();
  QTest::mouseClick(w.proxy_link(), Qt::LeftButton);
  vorn::ProxySettingsForm* form = w.proxy_form();
  ASSERT_NE(nullptr, form);
  form->enable_box()->setCheckState(Qt::Checked);
  form->host_field()->setText(QStringLiteral("proxy.example"));
  form->port_field()->setText(QStringLiteral("8080"));
  form->user_field()->setText(QStringLiteral("me"));
  form->password_field()->setText(secret);
  form->save_button()->click();
  ASSERT_TRUE(holds(keyring::proxy_entry(), secret));
  EXPECT_FALSE(config_holds(secret));

  QTest::mouseClick(w.proxy_link(), Qt::LeftButton);
  QLineEdit* field = w.proxy_form()->password_field();
  EXPECT_TRUE(wait_until([&] { return field->text() == secret; }));
}

}  // namespace
