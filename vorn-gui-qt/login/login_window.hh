#pragma once
// The login window. This is the least window the application needs to run:
// an e-mail address, a password and a button that signs in through the
// hub; the window's tabs, sign-up, saved login and proxy form are the login
// screens' own work.
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vorn {

class State;
class TrayIcon;

/// LoginWindow signs the user in through the hub. While it is visible the
/// tray icon is hidden; hiding it brings the icon back, and a click on the
/// icon shows the window again.
class LoginWindow : public QWidget {
  Q_OBJECT

 public:
  /// `apply_saved_login`: fill in the saved login; `notice`: show the notice
  /// of a crash of the previous run instead of signing in by itself.
  LoginWindow(State* state, TrayIcon* tray_icon, bool apply_saved_login, bool notice);

  /// Prepares the form; runs before the window is first shown.
  void start();

 public Q_SLOTS:
  void set_message(const QString& text, const QString& tooltip = QString(), bool error = true);
  void log_in();

 Q_SIGNALS:
  void logged_in();
  void signed_up();
  void closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void on_login_result(int status);

  State* state_;
  TrayIcon* tray_icon_;
  bool notice_;
  QLineEdit* email_;
  QLineEdit* password_;
  QPushButton* button_;
  QLabel* message_;
};

}  // namespace vorn
