#include "vorn-gui-qt/login/login_window.hh"

#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include "vimo/log.hh"
#include "vorn-gui-qt/app/tray_icon.hh"
#include "vorn-gui-qt/hub/state.hh"
#include "vorn-gui-qt/resources/texts.hh"
#include "vorn-gui-qt/toolkit/styles.hh"
#include "vorn-gui-qt/toolkit/text_helpers.hh"

VIMO_LOG_COMPONENT("vorn.LoginWindow");

namespace vorn {

LoginWindow::LoginWindow(State* state, TrayIcon* tray_icon, bool, bool notice)
    : QWidget(nullptr, Qt::Window),
      state_(state),
      tray_icon_(tray_icon),
      notice_(notice),
      email_(new QLineEdit(this)),
      password_(new QLineEdit(this)),
      button_(new QPushButton(tr("Sign in"), this)),
      message_(new QLabel(this)) {
  VIMO_LOG(2, "login window");
  setWindowTitle(tr("Tolvane"));
  setWindowIcon(QIcon(resources::texts::window_icon));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(70, 40, 70, 30);
  layout->setSpacing(12);
  auto* logo = new QLabel(this);
  logo->setPixmap(QIcon(QStringLiteral(":/login/logo")).pixmap(96, 96));
  logo->setAlignment(Qt::AlignCenter);
  layout->addWidget(logo);
  email_->setPlaceholderText(tr("E-mail address"));
  password_->setPlaceholderText(tr("Password"));
  password_->setEchoMode(QLineEdit::Password);
  for (QLineEdit* field : {email_, password_}) {
    styles::login_field.apply(static_cast<QWidget*>(field));
    field->setFixedHeight(38);
    field->setTextMargins(12, 0, 12, 0);
    layout->addWidget(field);
  }
  styles::login_button.apply(static_cast<QWidget*>(button_));
  button_->setFixedHeight(38);
  button_->setStyleSheet(QStringLiteral(
      "QPushButton { background: #2bbebd; color: white; border: none; border-radius: 4px; }"
      "QPushButton:disabled { background: #a8dedd; }"));
  layout->addWidget(button_);
  message_->setWordWrap(true);
  styles::login_status.apply(message_);
  layout->addWidget(message_);
  layout->addStretch();
  resize(410, 400);

  connect(button_, &QPushButton::clicked, this, &LoginWindow::log_in);
  connect(password_, &QLineEdit::returnPressed, this, &LoginWindow::log_in);
  connect(state_, &State::log_in_finished, this, &LoginWindow::on_login_result);
  connect(tray_icon_->system_tray_icon(), &QSystemTrayIcon::activated, this, [this] {
    show();
    showNormal();
    raise();
    activateWindow();
  });
}

void LoginWindow::start() {
  if (notice_)
    set_message(tr("Tolvane stopped unexpectedly the last time it ran."), QString(), false);
  email_->setFocus(Qt::OtherFocusReason);
}

void LoginWindow::set_message(const QString& text, const QString& tooltip, bool error) {
  (error ? styles::login_error : styles::login_status).apply(message_);
  message_->setText(text);
  message_->setToolTip(tooltip);
}

void LoginWindow::log_in() {
  if (email_->text().trimmed().isEmpty() || password_->text().isEmpty()) {
    set_message(tr("Enter your e-mail address and your password."));
    return;
  }
  set_message(tr("Signing in…"), QString(), false);
  button_->setEnabled(false);
  state_->log_in(to_std_string(email_->text().trimmed()), to_std_string(password_->text()));
}

void LoginWindow::on_login_result(int status) {
  VIMO_LOG(2, "sign-in ended with %s", status);
  button_->setEnabled(true);
  if (status == 1) {
    password_->clear();
    Q_EMIT logged_in();
    return;
  }
  set_message(tr("Signing in failed (code %1).").arg(status));
}

void LoginWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  tray_icon_->hide();
}

void LoginWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  tray_icon_->show();
}

void LoginWindow::closeEvent(QCloseEvent* event) {
  Q_EMIT closed();
  QWidget::closeEvent(event);
}

}  // namespace vorn
