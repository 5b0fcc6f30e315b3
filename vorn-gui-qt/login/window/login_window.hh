#pragma once
// The login window: log in, sign up or sign in on the web.
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include "vorn-gui-qt/toolkit/windows/round_window.hh"

class QLabel;
class QLineEdit;
class QMovie;
class QPushButton;

namespace vorn {

class ProxySettingsForm;
class State;
class TrayIcon;
class WebSignInWindow;

/// LoginWindow is the window through which a person enters the service:
/// a tab to log in with an e-mail address and a password, a tab to create
/// an account, a button that signs in through the identity provider's web
/// page, the proxy form behind a link, and a message line. It hands the
/// account operations to the hub and shows the hub's answers; it keeps the
/// saved login (the address in the settings, the password in the desktop
/// keyring) and gives the engine the stored proxy.
///
///     auto* window = new LoginWindow(hub, &tray_icon, true, false);
///     connect(window, &LoginWindow::logged_in, this, &App::on_signed_in);
///     window->start();   // shows the window, or signs in by itself
///
/// While the window is visible there is no tray icon; hiding it brings the
/// icon back, and a click on the icon shows the window. Interface thread
/// only; the hub and the tray icon outlive the window.
class LoginWindow : public RoundWindow {
  Q_OBJECT

 public:
  static constexpr int window_width = 410;
  /// Tall enough for the sign-up form and a message of two lines.
  static constexpr int window_height = 440;
  /// The logo's side, and the room between the tabs and the form.
  static constexpr int logo_side = 56;
  static constexpr int tabs_to_form = 20;
  static constexpr int field_width = window_width - 140;
  static constexpr int field_height = 38;
  /// The proxy and help links keep this far from the window's top corners.
  static constexpr int corner_inset = 14;
  /// Modes: before `start`, logging in, signing up, waiting for the hub.
  static constexpr int mode_none = 0;
  static constexpr int mode_log_in = 1;
  static constexpr int mode_sign_up = 2;
  static constexpr int mode_busy = 3;

  /// `apply_saved_login`: fill in the saved login; `notice`: show the notice
  /// of a crash of the previous run instead of signing in by itself.
  LoginWindow(State* hub, TrayIcon* tray_icon, bool apply_saved_login, bool notice);
  ~LoginWindow() override;

  /// Picks the first tab and shows the window, or signs in by itself with
  /// the saved login (once the keyring answered). Runs once, right after
  /// construction.
  void start();
  /// Off: `start` shows the window with the saved login filled in and
  /// never signs in by itself (after the person signed out, or the service
  /// ended the session). On by default; set before `start`.
  void set_automatic_login(bool on) { automatic_login_ = on; }

  int mode() const { return mode_; }
  void set_mode(int mode, bool clear_message);
  /// The widget the notch points at; null before `start`.
  QWidget* active_tab() const;
  void place_forgot_link();

  /// Stores `password` for `email` in the keyring, in the background; a
  /// keyring that does not take it is told of in a notification.
  void save_password(const QString& email, const QString& password);

  void print(std::ostream& out) const override;

  // The window's parts, for its tests and screenshots.
  QLabel* sign_up_tab() const { return sign_up_tab_; }
  QLabel* log_in_tab() const { return log_in_tab_; }
  QLabel* spinner() const { return spinner_; }
  QWidget* completion_panel() const { return completion_; }
  QLineEdit* full_name_field() const { return full_name_; }
  QLineEdit* email_field() const { return email_; }
  QLineEdit* password_field() const { return password_; }
  QLabel* message_label() const { return message_; }
  QLabel* reset_link() const { return reset_link_; }
  QLabel* proxy_link() const { return proxy_link_; }
  QLabel* corner_link() const { return corner_link_; }
  QPushButton* main_button() const { return main_button_; }
  QPushButton* web_button() const { return web_button_; }
  WebSignInWindow* web_window() const;
  ProxySettingsForm* proxy_form() const;
  bool web_flow() const { return web_flow_; }
  /// Keyring answers still awaited before the saved login can be used.
  int keyring_reads_pending() const { return reads_pending_; }
  /// Whether the keyring answered so far (true until it did not).
  bool keyring_available() const { return keyring_available_; }

 Q_SIGNALS:
  void logged_in();
  void signed_up();
  void closed();
  void status_888_reported();
  void login_started();
  void login_failed();
  void signup_started();
  void signup_failed();
  void relayed();

 public Q_SLOTS:
  void start_facebook_login();
  void apply_proxy_settings();
  void minimize();
  void log_in();
  void sign_up();
  void submit();
  void on_login_result(int status);
  void on_signup_result(int status);
  void show_info(const QString& text);
  void auto_login();
  void clear_saved_login(bool also_cookies = true);
  void show_notice(bool flag, const QString& text);
  void log_progress(qint64 done, qint64 total);
  void relay();
  void on_tray_activated(QSystemTrayIcon::ActivationReason reason);
  void set_message(const QString& text, const QString& tooltip = QString(), bool error = true);
  void update_caption();
  void set_inputs_enabled(bool enabled);
  void finish_facebook_login(const QString& token);
  void ask_for_email();
  void show_error(const QString& text);
  void enable_inputs();
  void disable_inputs();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_widgets();
  void build_layout();
  void read_saved_login();
  void read_saved_password(const QString& email);
  bool check_email(bool sign_up);
  bool check_fields(bool sign_up);
  void show_error_text(const QString& text, const QString& tooltip);
  void open_proxy_form();
  void apply_proxy(const QString& password);
  void keyring_read_done();
  void keyring_unavailable();
  void focus_field(QLineEdit* field);

  State* hub_;
  bool notice_requested_;
  bool automatic_login_ = true;
  TrayIcon* tray_icon_;
  int mode_ = mode_none;
  QLabel* sign_up_tab_ = nullptr;
  QLabel* log_in_tab_ = nullptr;
  QLabel* separator_ = nullptr;
  QMovie* spinner_movie_ = nullptr;
  QLabel* spinner_ = nullptr;
  QWidget* completion_ = nullptr;
  QLineEdit* full_name_ = nullptr;
  QLineEdit* email_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* corner_link_ = nullptr;
  QLabel* reset_link_ = nullptr;
  QLabel* hidden_caption_ = nullptr;
  QPushButton* main_button_ = nullptr;
  QPushButton* web_button_ = nullptr;
  QPointer<WebSignInWindow> web_window_;
  bool web_flow_ = false;
  /// The token of the web sign-in under way, until it succeeded; never
  /// logged.
  QString web_token_;
  QLabel* proxy_link_ = nullptr;
  QPointer<ProxySettingsForm> proxy_form_;

  bool apply_saved_login_;
  /// Keyring reads (saved password, proxy password) not answered yet; the
  /// automatic sign-in waits for them.
  int reads_pending_ = 0;
  bool auto_login_waiting_ = false;
  bool keyring_available_ = true;
  /// The proxy password as last read or saved; `proxy_password_known_`
  /// says whether it was.
  QString proxy_password_;
  bool proxy_password_known_ = false;
};

}  // namespace vorn
