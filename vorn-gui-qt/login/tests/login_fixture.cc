#include "login_fixture.hh"

#include <cstring>

#include <QLabel>

#include "vimo/core/environment.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/login/texts.hh"

namespace vorn_test {

bool Signals::has(const char* name) const {
  for (const char* seen : names)
    if (std::strcmp(seen, name) == 0) return true;
  return false;
}

void clear_login_settings() {
  for (const QString& group : {vorn::keys::login_group, vorn::keys::proxy_group}) {
    vorn::SettingsGroup& settings = vorn::settings()[group];
    for (const QString& key :
         {vorn::keys::saved_email, vorn::keys::web_sign_in_marker, vorn::keys::legacy_password,
          vorn::keys::proxy_enabled, vorn::keys::proxy_host, vorn::keys::proxy_port,
          vorn::keys::proxy_user})
      settings.remove(key);
  }
  vorn::settings().sync();
}

void LoginFixture::SetUp() {
  HubFixture::SetUp();
  clear_login_settings();
  // A page the window refuses to open: no browser engine in these tests.
  vimo::os::setenv(vorn::web_sign_in::env_page, "http://192.0.2.1/authorize", true);
  tray = std::make_unique<vorn::TrayIcon>(vorn::tray_grey);
}

void LoginFixture::TearDown() {
  window.reset();
  tray.reset();
  clear_login_settings();
  HubFixture::TearDown();
}

vorn::LoginWindow& LoginFixture::make_window(bool apply_saved_login, bool notice) {
  window.reset();
  emitted.clear();
  window = std::make_unique<vorn::LoginWindow>(hub.get(), tray.get(), apply_saved_login, notice);
  vorn::LoginWindow* w = window.get();
  const struct {
    void (vorn::LoginWindow::*signal)();
    const char* name;
  } recorded[] = {{&vorn::LoginWindow::logged_in, "logged_in"},
                  {&vorn::LoginWindow::signed_up, "signed_up"},
                  {&vorn::LoginWindow::status_888_reported, "status_888_reported"},
                  {&vorn::LoginWindow::login_started, "login_started"},
                  {&vorn::LoginWindow::login_failed, "login_failed"},
                  {&vorn::LoginWindow::signup_started, "signup_started"},
                  {&vorn::LoginWindow::signup_failed, "signup_failed"}};
  for (const auto& entry : recorded) {
    const char* name = entry.name;
    QObject::connect(w, entry.signal, w, [this, name] { emitted.names.push_back(name); });
  }
  return *w;
}

void LoginFixture::settle_keyring() {
  EXPECT_TRUE(wait_until([this] { return window->keyring_reads_pending() == 0; }));
}

QString LoginFixture::message() const { return window->message_label()->text(); }

QWidget* LoginFixture::focused() const { return window->focusWidget(); }

}  // namespace vorn_test
