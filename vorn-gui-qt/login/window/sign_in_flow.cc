// The login window's sign-in flow: start and automatic sign-in, the form's
// checks, handing the form to the hub, the hub's answers and the messages.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/app/tray_icon.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/login/texts.hh"
#include "vorn-gui-qt/login/web/web_sign_in_window.hh"
#include "vorn-gui-qt/login/window/login_window.hh"
#include "vorn-gui-qt/login/window/status_messages.hh"
#include "vorn-gui-qt/toolkit/text/email_pattern.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"

VIMO_LOG_COMPONENT("vorn.LoginWindow.flow");

namespace vorn {

namespace {

bool has_web_marker() { return settings()[keys::login_group].exists(keys::web_sign_in_marker); }

}  // namespace

void LoginWindow::set_message(const QString& text, const QString& tooltip, bool error) {
  VIMO_LOG(2, "%s: message \"%s\"", *this, text.toStdString());
  (error ? styles::login_error : styles::login_status).apply(message_);
  plain_text::make_plain(message_);
  message_->setText(plain_text::composed(text, plain_text::max_shown_length));
  message_->setToolTip(plain_text::composed_tip(tooltip));
}

void LoginWindow::show_error(const QString& text) {
  show();
  set_message(text, text, true);
}

void LoginWindow::show_info(const QString& text) {
  VIMO_LOG(2, "%s: information", *this);
  set_message(text, text, false);
}

void LoginWindow::show_error_text(const QString& text, const QString& tooltip) {
  VIMO_LOG(3, "%s: error text", *this);
  set_message(text, tooltip, true);
}

void LoginWindow::show_notice(bool, const QString&) {
  VIMO_LOG(2, "%s: notice", *this);
  if (notice_requested_) {
    const QString text = tr(login_texts::update_notice);
    set_message(text, text, false);
  }
}

void LoginWindow::start() {
  const bool new_person = email_->text().isEmpty() && !has_web_marker();
  VIMO_LOG(2, "%s: start (new: %s, notice: %s, automatic: %s)", *this, new_person,
           notice_requested_, automatic_login_);
  if (new_person) {
    set_mode(mode_sign_up, true);
    show();
    return;
  }
  set_mode(mode_log_in, true);
  if (notice_requested_) {
    show();
    set_message(tr(login_texts::start_notice), tr(login_texts::start_notice_tooltip), false);
    return;
  }
  if (!automatic_login_) {
    show();
    return;
  }
  if (tray_icon_ != nullptr) tray_icon_->show();
  auto_login();
}

void LoginWindow::auto_login() {
  VIMO_LOG(2, "%s: automatic sign-in", *this);
  if (has_web_marker()) {
    hide();
    start_facebook_login();
    return;
  }
  if (reads_pending_ > 0) {
    // The saved password is still on its way from the keyring.
    auto_login_waiting_ = true;
    return;
  }
  if (!password_->text().isEmpty()) {
    hide();
    log_in();
    return;
  }
  show();
}

void LoginWindow::keyring_read_done() {
  if (--reads_pending_ > 0 || !auto_login_waiting_) return;
  auto_login_waiting_ = false;
  auto_login();
}

void LoginWindow::submit() {
  switch (mode_) {
    case mode_log_in:
      log_in();
      break;
    case mode_sign_up:
      sign_up();
      break;
    default:
      break;
  }
}

bool LoginWindow::check_email(bool sign_up) {
  if (is_email_address(email_->text())) return true;
  VIMO_LOG(3, "%s: no usable address", *this);
  const char* message = !email_->text().isEmpty() ? login_texts::email_invalid
                        : sign_up                 ? login_texts::email_missing_sign_up
                                                  : login_texts::email_missing_log_in;
  show_error_text(tr(message), tr(login_texts::email_hint));
  email_->setDisabled(false);
  email_->setFocus(Qt::OtherFocusReason);
  return false;
}

bool LoginWindow::check_fields(bool sign_up) {
  if (sign_up && full_name_->text().isEmpty()) {
    VIMO_LOG(3, "%s: no name", *this);
    show_error_text(tr(login_texts::name_missing), tr(login_texts::name_hint));
    full_name_->setDisabled(false);
    full_name_->setFocus(Qt::OtherFocusReason);
    return false;
  }
  if (!check_email(sign_up)) return false;
  if (password_->text().isEmpty()) {
    VIMO_LOG(3, "%s: no password", *this);
    show_error_text(
        tr(sign_up ? login_texts::password_missing_sign_up : login_texts::password_missing_log_in),
        tr(login_texts::password_hint));
    password_->setDisabled(false);
    password_->setFocus(Qt::OtherFocusReason);
    return false;
  }
  return true;
}

void LoginWindow::log_in() {
  vimo::SafeFinally inputs_back([this] { set_inputs_enabled(true); });
  set_inputs_enabled(false);
  vimo::SafeFinally report_failure([this] { Q_EMIT login_failed(); });
  message_->clear();
  VIMO_LOG(2, "%s: log in", *this);
  if (!check_fields(false)) return;
  const std::string email = to_std_string(email_->text());
  const std::string password = to_std_string(password_->text());
  report_failure.abort();
  VIMO_LOG(2, "%s: handing the sign-in to the hub", *this);
  Q_EMIT login_started();
  hub_->log_in(email, password);
  inputs_back.abort();
  set_mode(mode_busy, true);
}

void LoginWindow::sign_up() {
  vimo::SafeFinally inputs_back([this] { set_inputs_enabled(true); });
  set_inputs_enabled(false);
  vimo::SafeFinally report_failure([this] { Q_EMIT signup_failed(); });
  message_->clear();
  if (!completion_->isHidden()) {
    // The address a web sign-in lacked.
    if (check_email(false) && !web_token_.isEmpty()) {
      finish_facebook_login(web_token_);
      inputs_back.abort();
      report_failure.abort();
    }
    return;
  }
  if (!check_fields(true)) return;
  const std::string email = to_std_string(email_->text());
  const std::string password = to_std_string(password_->text());
  const std::string name = to_std_string(full_name_->text());
  report_failure.abort();
  VIMO_LOG(2, "%s: handing the sign-up to the hub", *this);
  Q_EMIT signup_started();
  hub_->sign_up(name, email, password);
  inputs_back.abort();
  set_mode(mode_busy, true);
}

void LoginWindow::start_facebook_login() {
  VIMO_LOG(2, "%s: web sign-in", *this);
  auto* window = new WebSignInWindow(State::facebook_login_url(), this, true, email_->text());
  if (web_window_ != nullptr) web_window_->deleteLater();
  web_window_ = window;
  show();
  window->setWindowModality(Qt::WindowModal);
  connect(window, &WebSignInWindow::succeeded, this, &LoginWindow::finish_facebook_login);
  connect(window, &WebSignInWindow::failed, this, &LoginWindow::show_error);
  window->show();
}

void LoginWindow::finish_facebook_login(const QString& token) {
  web_flow_ = true;
  // Kept for the completion, which signs in with it again.
  web_token_ = token;
  show();
  vimo::SafeFinally restore([this] {
    web_flow_ = false;
    set_inputs_enabled(true);
    password_->setFocus(Qt::OtherFocusReason);
  });
  set_inputs_enabled(false);
  const QString email = email_->text();
  Q_EMIT login_started();
  VIMO_LOG(2, "%s: handing the web sign-in to the hub", *this);
  hub_->log_in_with_facebook(to_std_string(token), to_std_string(email));
  set_mode(mode_busy, true);
  restore.abort();
}

void LoginWindow::ask_for_email() {
  VIMO_LOG(2, "%s: asking for the address", *this);
  set_mode(mode_sign_up, false);
  completion_->show();
  for (QWidget* widget : {static_cast<QWidget*>(web_button_), static_cast<QWidget*>(separator_),
                          static_cast<QWidget*>(full_name_), static_cast<QWidget*>(password_)})
    widget->hide();
  email_->setFocus(Qt::OtherFocusReason);
  place_forgot_link();
  repaint();
}

void LoginWindow::on_login_result(int status) {
  set_mode(mode_log_in, true);
  VIMO_LOG(2, "%s: sign-in answered %s", *this, status);
  vimo::SafeFinally restore([this] {
    web_flow_ = false;
    set_inputs_enabled(true);
    (password_->isHidden() ? email_ : password_)->setFocus(Qt::OtherFocusReason);
  });
  if (log_in_succeeded(status)) {
    SettingsGroup& group = settings()[keys::login_group];
    if (!web_flow_) {
      Q_EMIT logged_in();
      clear_saved_login(false);
      group.set(keys::saved_email, email_->text());
      save_password(email_->text(), password_->text());
    } else {
      if (group.exists(keys::web_sign_in_marker))
        Q_EMIT logged_in();
      else
        Q_EMIT signed_up();
      clear_saved_login(false);
      group.set(keys::web_sign_in_marker, 1);
      web_token_.clear();
    }
    settings().sync();
    return;
  }
  VIMO_LOG(2, "%s: sign-in failed", *this);
  Q_EMIT login_failed();
  if (status == login_status::disabled) Q_EMIT status_888_reported();
  show_error_text(log_in_message(status), QString());
  // Only a web sign-in that lacked an address asks for one; any other
  // failure of it ends it.
  const bool wants_address = web_flow_ && status == login_status::address_refused;
  // A token that can no longer complete anything is not kept.
  if (!wants_address) web_token_.clear();
  // A failed automatic sign-in shows the window with its message.
  show();
  if (wants_address) {
    // The completion's own words say what is missing.
    message_->clear();
    ask_for_email();
  }
}

void LoginWindow::on_signup_result(int status) {
  VIMO_LOG(2, "%s: sign-up answered %s", *this, status);
  set_mode(mode_sign_up, true);
  FocusField focus = FocusField::password;
  vimo::SafeFinally restore([this, &focus] {
    set_inputs_enabled(true);
    QLineEdit* field = focus == FocusField::full_name ? full_name_
                       : focus == FocusField::email   ? email_
                                                      : password_;
    field->setFocus(Qt::OtherFocusReason);
  });
  if (status == login_status::ok) {
    clear_saved_login(false);
    settings()[keys::login_group].set(keys::saved_email, email_->text());
    settings().sync();
    save_password(email_->text(), password_->text());
    Q_EMIT signed_up();
    return;
  }
  VIMO_LOG(2, "%s: sign-up failed", *this);
  Q_EMIT signup_failed();
  if (status == login_status::disabled) Q_EMIT status_888_reported();
  show_error_text(sign_up_message(status), QString());
  focus = sign_up_focus(status);
}

}  // namespace vorn
