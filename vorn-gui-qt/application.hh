#pragma once
// vorn-gui-qt/: the desktop client: the application object above the topic folders.
//
// The desktop client's application object.
#include <memory>
#include <string>
#include <vector>

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "vimo/core/printable.hh"
#include "vorn-gui-qt/app/start/hand_over.hh"
#include "vorn-gui-qt/app/start/start_options.hh"
#include "vorn-gui-qt/app/tray_icon.hh"

class QApplication;

namespace vorn {

class FontLibraryWarmUp;
class IntroWindow;
class LoggingSetup;
class LoginWindow;
class MessagePopup;
class SingleInstance;
class State;
class TrayPanel;
class Updater;
struct StartOptions;

/// Application is the process: it owns the Qt application, the tray icon,
/// the model hub (and with it the engine), the windows, the single-instance
/// claim and the start options, and wires them together. Built by main,
/// run once, destroyed; the hub and every window go before the Qt
/// application. Interface thread only.
///
///     vorn::Application application(argc, argv);  // may throw, see below
///     return application.run();
class Application : public QObject, public vimo::Printable {
  Q_OBJECT

 public:
  /// Sets up logging, the Qt application, the looks, reads the command line
  /// and claims the single instance. Raises ExitRequest for the help text,
  /// CommandLineError for a bad command line and HandedOver when a running
  /// instance took (or did not answer) the request.
  Application(int& argc, char** argv);
  ~Application() override;

  /// Guards the process's signals, creates the hub, looks at the previous
  /// run, shows the first window and runs the event loop; returns its exit
  /// code.
  int run();

  void print(std::ostream& out) const override;

  /// The object of the process, for the signal handlers; null outside its
  /// life.
  static Application* instance();

  State* state() const { return state_.get(); }
  TrayIcon& tray_icon() { return tray_icon_; }
  LoginWindow* login_window() const { return login_window_.get(); }
  TrayPanel* tray_panel() const { return tray_panel_.get(); }

 Q_SIGNALS:
  /// The paths (as bytes) of a request to send or to link.
  void files_added(const QList<QByteArray>& paths);
  void files_linked(const QList<QByteArray>& paths);

 public Q_SLOTS:
  /// Creates the tray panel and acts on the start options (own or handed
  /// over).
  void apply_start_options();
  /// Ends the event loop; the first call arms the watchdog that ends the
  /// process should the shutdown hang.
  void quit();
  /// The orderly shutdown: the tray, the running marker, the updater, the
  /// session and the hub go.
  void prepare_shutdown();
  /// What the tray panel's quit and a quitting signal do.
  void on_quit_requested();
  /// The display went (Qt ends the process once its warning is out): the
  /// orderly shutdown runs now, and the process ends with
  /// limits::display_lost_status. Never returns.
  [[noreturn]] void end_without_display();
  void on_logout_requested();
  void on_introduction_finished();
  /// Back to a fresh hub and the login window (after_error: with the
  /// message that the session ended).
  void restart_login(bool after_error = false, const QString& reason = QString());
  void log_out(bool relogin = false, bool quiet = false);
  /// Tells of a verified update while nobody is signed in (signed in, the
  /// tray panel offers it); a click on the notice installs it.
  void offer_update();
  /// Installs a verified update, when one waits; the updater tells the
  /// login window of itself again. Only the person's click asks for it.
  void install_update_if_ready();
  /// Connects (true) or cuts (false) the updater's connections with the
  /// login window, all together; connecting twice connects once.
  void connect_updater(bool connect);
  /// While a sign-in runs, the updater leaves the login window alone.
  void detach_updater();
  /// Centres the updater's dialog over the login window.
  void centre_update_dialog();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void install_fonts();
  void claim_single_instance();
  /// The runtime folder the hand-over would use (where it cannot).
  static QString wanted_runtime_folder();
  /// Makes the hub and looks at the previous run, once.
  bool start_engine();
  bool create_state();
  void refuse_start(const QString& reason);
  void check_previous_run();
  void open_login_window(bool first, bool automatic = true);
  void drop_tray_panel();
  void tear_down_interface();
  void on_signed_in();
  void on_hand_over_connection();
  void on_hand_over_message(const HandOver& message);
  void act_on_options();
  void remove_running_marker();
  QString in_home(const char* name) const;

  /// Qt's part of the arguments lives as long as the Qt application.
  CommandLine command_line_;
  std::unique_ptr<LoggingSetup> logging_setup_;
  /// Reads the font library while the Qt application is made.
  std::unique_ptr<FontLibraryWarmUp> font_library_;
  std::unique_ptr<QApplication> application_;
  TrayIcon tray_icon_;
  /// The engine's home, as bytes.
  std::string home_;
  std::unique_ptr<SingleInstance> single_instance_;
  QFile running_marker_;
  bool crashed_last_run_ = false;
  bool shut_down_ = false;
  int exit_status_ = 0;
  std::unique_ptr<Updater> updater_;
  std::unique_ptr<State> state_;
  std::unique_ptr<LoginWindow> login_window_;
  QPointer<IntroWindow> intro_window_;
  std::unique_ptr<TrayPanel> tray_panel_;
  std::unique_ptr<StartOptions> options_;
  /// The notice of a verified update shown before the sign-in, while it shows.
  QPointer<MessagePopup> update_offer_;
  /// The updater's connections with the login window while they hold.
  std::vector<QMetaObject::Connection> updater_connections_;
};

}  // namespace vorn
