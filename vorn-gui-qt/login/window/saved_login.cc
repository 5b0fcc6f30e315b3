// The login window's saved login (the address in the settings, the
// password in the desktop keyring) and the proxy it gives the engine.
#include <QLabel>
#include <QLineEdit>

#include "engine/facade/session_entries.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/login/keyring.hh"
#include "vorn-gui-qt/login/proxy/proxy_settings.hh"
#include "vorn-gui-qt/login/texts.hh"
#include "vorn-gui-qt/login/web/persistent_cookie_jar.hh"
#include "vorn-gui-qt/login/window/login_window.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"

VIMO_LOG_COMPONENT("vorn.LoginWindow.saved");

namespace vorn {

namespace {

// The object that outlives the window for keyring answers that come after
// the window went (a password saved right before the window closes).
QObject* lasting_context() { return NotificationStack::instance(); }

void tell_not_saved() {
  NotificationStack::instance()->show_message(
      LoginWindow::tr(login_texts::password_not_saved_title),
      LoginWindow::tr(login_texts::password_not_saved), 8000);
}

}  // namespace

void LoginWindow::read_saved_login() {
  SettingsGroup& group = settings()[keys::login_group];
  const QString email = group.get(keys::saved_email, QString()).toString();
  if (apply_saved_login_ && !email.isEmpty()) email_->setText(email);
  // A password an earlier version kept in the settings file moves to the
  // keyring, and the file loses it whatever the keyring answers.
  if (group.exists(keys::legacy_password)) {
    const QVariant legacy = group.get(keys::legacy_password);
    group.remove(keys::legacy_password);
    settings().sync();
    VIMO_LOG(1, "%s: a password found in the settings moves to the keyring", *this);
    const QString password = legacy.typeId() == QMetaType::QString ? legacy.toString() : QString();
    if (!email.isEmpty() && !password.isEmpty()) {
      if (apply_saved_login_) password_->setText(password);
      save_password(email, password);
      return;
    }
  }
  if (apply_saved_login_ && !email.isEmpty()) read_saved_password(email);
}

void LoginWindow::read_saved_password(const QString& email) {
  ++reads_pending_;
  keyring::read(keyring::account_entry(email), this, [this](const keyring::Answer& answer) {
    switch (answer.outcome) {
      case keyring::Outcome::done:
        // What the person typed meanwhile stays.
        if (password_->text().isEmpty()) password_->setText(answer.value);
        break;
      case keyring::Outcome::missing:
        VIMO_LOG(2, "%s: no saved password", *this);
        break;
      case keyring::Outcome::unavailable:
        keyring_unavailable();
        break;
    }
    keyring_read_done();
  });
}

void LoginWindow::keyring_unavailable() {
  if (!keyring_available_) return;
  keyring_available_ = false;
  if (message_->text().isEmpty() && mode_ != mode_busy) {
    const QString text = tr(login_texts::no_keyring);
    set_message(text, text, false);
  }
}

void LoginWindow::save_password(const QString& email, const QString& password) {
  if (email.isEmpty() || password.isEmpty()) return;
  keyring::write(keyring::account_entry(email), password, lasting_context(),
                 [](const keyring::Answer& answer) {
                   if (answer.outcome == keyring::Outcome::unavailable) tell_not_saved();
                 });
}

void LoginWindow::clear_saved_login(bool also_cookies) {
  VIMO_LOG(2, "%s: forgetting the saved login", *this);
  SettingsGroup& group = settings()[keys::login_group];
  group.remove(keys::web_sign_in_marker);
  const QString email = group.get(keys::saved_email, QString()).toString();
  if (!email.isEmpty()) keyring::remove(keyring::account_entry(email), lasting_context());
  group.remove(keys::legacy_password);
  group.remove(keys::saved_email);
  settings().sync();
  if (also_cookies) PersistentCookieJar::clear_saved(PersistentCookieJar::default_folder());
}

void LoginWindow::apply_proxy_settings() {
  const ProxySettings values = ProxySettings::read();
  engine::Engine* engine = hub_->engine();
  if (!values.enabled) {
    VIMO_LOG(2, "%s: no proxy", *this);
    engine::api::unset_proxy(engine, 0);
    engine::api::unset_proxy(engine, 1);
    return;
  }
  if (!values.port()) {
    VIMO_WARNING("%s: the stored proxy port is no port: no proxy", *this);
    engine::api::unset_proxy(engine, 0);
    engine::api::unset_proxy(engine, 1);
    set_message(tr(login_texts::proxy_port_refused).arg(values.port_text.left(20)));
    return;
  }
  QString legacy;
  if (take_legacy_proxy_password(&legacy)) {
    VIMO_LOG(1, "%s: a proxy password found in the settings moves to the keyring", *this);
    proxy_password_ = legacy;
    proxy_password_known_ = true;
    if (!legacy.isEmpty()) keyring::write(keyring::proxy_entry(), legacy, lasting_context(), {});
  }
  if (proxy_password_known_ || values.user.isEmpty()) {
    apply_proxy(proxy_password_);
    return;
  }
  ++reads_pending_;
  keyring::read(keyring::proxy_entry(), this, [this](const keyring::Answer& answer) {
    if (answer.outcome == keyring::Outcome::unavailable) {
      keyring_unavailable();
    } else {
      proxy_password_ = answer.value;
      proxy_password_known_ = true;
    }
    apply_proxy(proxy_password_);
    keyring_read_done();
  });
}

void LoginWindow::apply_proxy(const QString& password) {
  // The settings are read again: they may have changed while the keyring
  // answered.
  const ProxySettings values = ProxySettings::read();
  if (!values.enabled || !values.port()) return;
  VIMO_LOG(2, "%s: proxy of kind %s at %s:%s", *this, values.kind(),
           values.trimmed_host().toStdString(), *values.port());
  // One kind at a time: the other one goes, so an earlier proxy of the
  // other kind is not used any more.
  engine::api::unset_proxy(hub_->engine(), values.kind() == 0 ? 1 : 0);
  engine::api::set_proxy(hub_->engine(), values.kind(), to_std_string(values.trimmed_host()),
                         *values.port(), to_std_string(values.user), to_std_string(password));
}

}  // namespace vorn
