#include "vorn-gui-qt/application.hh"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <thread>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "engine/facade/api.hh"
#include "engine/facade/reports.hh"
#include "engine/facade/session_entries.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/app/errors.hh"
#include "vorn-gui-qt/app/limits.hh"
#include "vorn-gui-qt/app/logging/log_file.hh"
#include "vorn-gui-qt/app/logging/logging_setup.hh"
#include "vorn-gui-qt/app/start/single_instance.hh"
#include "vorn-gui-qt/app/start/start_options.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/app/texts.hh"
#include "vorn-gui-qt/app/update/status_dialog.hh"
#include "vorn-gui-qt/app/update/updater.hh"
#include "vorn-gui-qt/hub/errors.hh"
#include "vorn-gui-qt/hub/state/notices.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/hub/tasks/engine_retirement.hh"
#include "vorn-gui-qt/intro/intro_window.hh"
#include "vorn-gui-qt/login/window/login_window.hh"
#include "vorn-gui-qt/panels/tray/tray_panel.hh"
#include "vorn-gui-qt/resources/font_library.hh"
#include "vorn-gui-qt/resources/fonts.hh"
#include "vorn-gui-qt/resources/pictures.hh"
#include "vorn-gui-qt/resources/texts.hh"
#include "vorn-gui-qt/toolkit/meta/meta_object.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/windows/dialogs.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"
#include "vorn-gui-qt/toolkit/windows/window_place.hh"

VIMO_LOG_COMPONENT("vorn.Application");

namespace vorn {

namespace {

Application* the_application = nullptr;

// QuitWatchdog ends the process should a quit not end it in time: it runs
// on a thread of its own, so it also covers the teardown after the event
// loop. Armed once; disarmed at process exit.
class QuitWatchdog {
 public:
  ~QuitWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void arm(int milliseconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable()) return;
    thread_ = std::thread([this, milliseconds] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return done_; }))
        return;
      VIMO_ERROR("the shutdown did not end within %s ms: ending the process", milliseconds);
      std::_Exit(0);
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

QuitWatchdog& quit_watchdog() {
  static QuitWatchdog watchdog;
  return watchdog;
}

QtMessageHandler previous_message_handler = nullptr;

// Qt's messages go where they went; the one that tells of a lost display
// ends the client in order before Qt ends the process in the middle of it.
void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (previous_message_handler != nullptr) previous_message_handler(type, context, text);
  static bool ending = false;
  if (ending || type != QtWarningMsg ||
      !text.startsWith(QLatin1String(texts::display_lost_warning)) ||
      QCoreApplication::instance() == nullptr ||
      QThread::currentThread() != QCoreApplication::instance()->thread())
    return;
  ending = true;
  if (Application* application = Application::instance()) application->end_without_display();
}

// Paths cross Qt as bytes, so a home or a path that is not UTF-8 stays
// what it is.
QString decoded(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// The paths of a request stay bytes up to the engine: Qt's decoding would
// replace the bytes of a name that is not UTF-8.
QList<QByteArray> as_bytes(const std::vector<std::string>& paths) {
  QList<QByteArray> bytes;
  for (const std::string& path : paths) bytes.append(QByteArray::fromStdString(path));
  return bytes;
}

// The web sign-in's browser engine shares its graphics contexts with one
// the application holds; that context is made when the web view first
// loads (web_view_loader.cc), not here: made with the application, it
// loads the GL driver at every start, before the first window.
std::unique_ptr<QApplication> make_application(int& argc, char** argv) {
  return std::make_unique<QApplication>(argc, argv);
}

}  // namespace

Application* Application::instance() { return the_application; }

Application::Application(int& argc, char** argv)
    : command_line_(argc, argv),
      logging_setup_(std::make_unique<LoggingSetup>()),
      font_library_(std::make_unique<FontLibraryWarmUp>()),
      application_(make_application(command_line_.qt_argc(), command_line_.argv())),
      tray_icon_(tray_grey, this) {
  home_ = engine::api::resolved_home_directory();
  running_marker_.setFileName(in_home(texts::running_marker));
  VIMO_LOG(2, "%s: tray icon made", *this);
  install_fonts();
  tray_icon_.hide();
  application_->installEventFilter(this);
  connect(application_.get(), &QCoreApplication::aboutToQuit, this, &Application::prepare_shutdown);
  std::vector<char*> arguments = command_line_.client_arguments();
  options_ = parse_command_line(static_cast<int>(arguments.size()) - 1, arguments.data());
  // A relative path names a file of the folder this start was made in, as
  // it does when it is handed over to a running instance.
  if (options_) {
    const QByteArray folder = working_folder();
    for (std::string& path : options_->paths)
      path = whole_path(QByteArray::fromStdString(path), folder).toStdString();
  }
  claim_single_instance();
  the_application = this;
  previous_message_handler = qInstallMessageHandler(on_qt_message);
}

QString Application::in_home(const char* name) const {
  return QDir(decoded(home_)).filePath(QString::fromUtf8(name));
}

Application::~Application() {
  VIMO_LOG(2, "%s: going", *this);
  qInstallMessageHandler(previous_message_handler);
  the_application = nullptr;
  options_.reset();
  tray_panel_.reset();
  delete intro_window_.data();
  login_window_.reset();
  state_.reset();
  updater_.reset();
}

void Application::print(std::ostream& out) const { out << "Application"; }

void Application::install_fonts() {
  VIMO_LOG(2, "fonts and looks");
  // The application family first: the first windows use it. No text style
  // uses the other two, which follow once the event loop runs.
  // The font library was read beside the Qt application's making.
  font_library_.reset();
  const int application_font = register_application_font();
  QTimer::singleShot(0, this, [application_font] {
    BundleFonts fonts;
    fonts.source_sans = application_font;
    register_other_fonts(fonts);
    if (!fonts.all_loaded())
      VIMO_WARNING("a font of the bundle did not load: texts fall back to the system's fonts");
  });
  QApplication::setFont(QFont(styles::application_family));
  QApplication::setPalette(light_palette());
  QApplication::setWindowIcon(resources::icon(resources::texts::window_icon));
  QApplication::setQuitOnLastWindowClosed(false);
}

QString Application::wanted_runtime_folder() {
  const QString given = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!given.isEmpty()) return given;
  const passwd* entry = ::getpwuid(::getuid());
  const QString user =
      entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString::number(::getuid());
  return QString::fromLatin1(texts::runtime_fallback).arg(QDir::tempPath(), user);
}

void Application::claim_single_instance() {
  const QString folder = runtime_folder();
  if (folder.isEmpty()) {
    const QString wanted = wanted_runtime_folder();
    VIMO_WARNING("the runtime folder %s cannot be used: no single-instance hand-over",
                 wanted.toStdString());
    // The engine there says only that its home is in use: this start says
    // why it did not reach it.
    if (engine::api::home_in_use(home_))
      throw HandedOver(vimo::format_string(texts::no_runtime_folder_later, wanted.toStdString()));
    QTimer::singleShot(0, this, [wanted] {
      notices::show_message(
          QCoreApplication::translate("vorn::Application", texts::no_runtime_folder_notice)
              .arg(plain_text::inline_text(wanted, MessagePopup::max_text_length)),
          limits::runtime_notice_ms);
    });
    return;
  }
  single_instance_ = std::make_unique<SingleInstance>(folder, ::getuid());
  const SingleInstance::Claim claim = single_instance_->claim(hand_over_messages(options_.get()));
  if (claim == SingleInstance::Claim::primary) {
    if (log_file() != nullptr) log_file()->remove_next();
    if (InstanceServer* server = single_instance_->server()) {
      connect(server, &InstanceServer::connected, this, &Application::on_hand_over_connection);
      connect(server, &InstanceServer::received, this, &Application::on_hand_over_message);
    }
    return;
  }
  VIMO_ASSERT(!state_);
  // This start's own numbered log file is of no use; a file the user named
  // stays.
  if (auto* rotating = dynamic_cast<RotatingLogFile*>(log_file())) rotating->discard();
  throw HandedOver(claim == SingleInstance::Claim::handed_over ? texts::handed_over
                                                               : texts::not_answering);
}

int Application::run() {
  engine::CrashGuard crash_guard(engine::api::crash_marker_path(home_));
  engine::QuitPipe quit_pipe;
  QSocketNotifier quit_notifier(quit_pipe.read_fd(), QSocketNotifier::Read);
  connect(&quit_notifier, &QSocketNotifier::activated, this, [this, &quit_pipe] {
    for (int number : quit_pipe.take()) VIMO_LOG(1, "quitting on %s", engine::signal_name(number));
    on_quit_requested();
  });

  // The introduction needs no hub: it shows first, and the hub (with the
  // engine) is made as soon as the event loop runs.
  const bool introduced = settings()[keys::onboarding_group].exists(keys::onboarding_seen);
  if (introduced && !start_engine()) {
    // Only the box that says why shows; it ends the loop.
    application_->exec();
    // An engine the last hub left ending uses what the process's end
    // destroys: the process ends without it.
    if (!EngineRetirement::wait(QDeadlineTimer(0))) {
      VIMO_WARNING("the engine is still ending: the process ends without it");
      std::fflush(nullptr);
      std::_Exit(exit_status_);
    }
    return exit_status_;
  }
  VIMO_LOG(2, "%s: running", *this);

  const QUrl manifest(QString::fromStdString(
      vimo::os::getenv(texts::env_update_manifest, texts::default_update_manifest)));
  updater_ = std::make_unique<Updater>(decoded(home_), manifest);
  connect(updater_.get(), &Updater::installer_ready, this, &Application::offer_update);
  connect(updater_.get(), &Updater::dialog_resized, this, &Application::centre_update_dialog);
  // Queued: the shutdown deletes the updater that sends it.
  connect(updater_.get(), &Updater::installing, this, &Application::on_quit_requested,
          Qt::QueuedConnection);

  if (introduced) {
    VIMO_LOG(3, "introduction seen: to the login");
    // A start that asks for the sign-out does not sign in by itself.
    open_login_window(true, !(options_ && options_->sign_out));
    updater_->check();
  } else {
    intro_window_ = new IntroWindow;
    intro_window_->show();
    centre_on_primary_screen(intro_window_);
    connect(intro_window_, &IntroWindow::finished, this, &Application::on_introduction_finished);
    // The client is in the tray from its first start on (grey: nobody is
    // signed in); a click brings the introduction forward.
    // Once the window shows: the platform's icon may first ask the session
    // bus for a tray host.
    QTimer::singleShot(0, this, [this] {
      if (intro_window_) tray_icon_.show();
    });
    connect(&tray_icon_, &TrayIcon::activated, intro_window_.data(), [this] {
      intro_window_->show();
      intro_window_->raise();
      intro_window_->activateWindow();
    });
    QTimer::singleShot(0, this, &Application::start_engine);
  }
  const int status = application_->exec();
  return exit_status_ != 0 ? exit_status_ : status;
}

bool Application::start_engine() {
  if (shut_down_ || exit_status_ != 0) return false;
  if (state_) return true;
  if (!create_state()) return false;
  check_previous_run();
  return true;
}

bool Application::create_state() {
  state_.reset();
  try {
    state_ = std::make_unique<State>();
  } catch (const EngineUnavailable& error) {
    refuse_start(QString::fromStdString(error.what()));
    return false;
  }
  // Only the real end of the session signs out: while the engine retries
  // (disconnected_with_notice) the person stays signed in and the panel
  // shows the offline look. Queued: the slot replaces the hub that sends
  // it; a call that outlived its hub is dropped.
  QPointer<State> hub = state_.get();
  connect(
      state_.get(), &State::disconnected, this,
      [this, hub](const QString& reason) {
        if (hub && hub == state_.get()) restart_login(true, reason);
      },
      Qt::QueuedConnection);
  if (options_ && !options_->startup_value.isEmpty()) {
    engine::api::pass_startup_value(state_->engine(), options_->startup_value.toStdString());
    options_->startup_value.clear();
  }
  return true;
}

// The person is told why, and the program ends with status 1.
void Application::refuse_start(const QString& reason) {
  const QString why = reason.isEmpty() ? QString::fromUtf8(texts::cannot_start_unknown) : reason;
  VIMO_ERROR("the engine could not be made: %s", why.toStdString());
  exit_status_ = 1;
  // The client ends once the person has read why; the box runs in the
  // client's own event loop.
  open_message_box(nullptr, QMessageBox::Critical, keys::application,
                   QString::fromUtf8(texts::cannot_start)
                       .arg(plain_text::inline_text(why, plain_text::max_tip_length)),
                   QMessageBox::Ok, [this](int) { on_quit_requested(); });
}

void Application::check_previous_run() {
  const std::string marker_path = engine::api::crash_marker_path(home_);
  const QString marker = decoded(marker_path);
  QFile tries_file(in_home(texts::crash_report_tries));
  if (QFile::exists(marker)) {
    crashed_last_run_ = true;
    int tries = 1;
    if (tries_file.open(QIODevice::ReadOnly)) tries = tries_file.readAll().trimmed().toInt() + 1;
    tries_file.close();
    VIMO_WARNING("the previous run crashed; reporting it (start %s of %s)", tries,
                 limits::crash_report_starts);
    if (tries > limits::crash_report_starts) {
      VIMO_WARNING("giving the crash report up");
      QFile::remove(marker);
      tries_file.remove();
    } else {
      if (tries_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        tries_file.write(QByteArray::number(tries));
      tries_file.close();
      const std::string comment =
          running_marker_.exists() ? std::string() : texts::crash_comment_no_running_marker;
      engine::api::Files files;
      if (log_file() != nullptr && !log_file()->previous_path().empty() &&
          QFile::exists(decoded(log_file()->previous_path())))
        files.push_back(log_file()->previous_path());
      // The engine removes the marker once the report was accepted.
      engine::api::send_crash_report(state_->engine(), marker_path, comment, files, false);
    }
  } else {
    tries_file.remove();
  }
  if (running_marker_.exists()) {
    VIMO_LOG(2, "the previous run did not end in order");
    remove_running_marker();
  }
  VIMO_LOG(2, "running marker at %s", running_marker_.fileName().toStdString());
  if (running_marker_.open(QIODevice::WriteOnly)) running_marker_.setPermissions(QFile::ReadOwner);
}

void Application::remove_running_marker() {
  running_marker_.close();
  running_marker_.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  running_marker_.remove();
}

void Application::open_login_window(bool first, bool automatic) {
  VIMO_LOG(2, "%s: login window", *this);
  VIMO_ASSERT(state_);
  login_window_ =
      std::make_unique<LoginWindow>(state_.get(), &tray_icon_, first, crashed_last_run_);
  login_window_->set_automatic_login(automatic);
  crashed_last_run_ = false;
  // Queued: the slot deletes the window that sends it.
  connect(login_window_.get(), &LoginWindow::logged_in, this, &Application::on_signed_in,
          Qt::QueuedConnection);
  connect(login_window_.get(), &LoginWindow::signed_up, this, &Application::on_signed_in,
          Qt::QueuedConnection);
  // While the window shows, it tells of an update on its way; a sign-in
  // under way keeps the updater off it until it fails.
  connect_updater(true);
  connect(login_window_.get(), &LoginWindow::login_started, this, &Application::detach_updater);
  connect(login_window_.get(), &LoginWindow::signup_started, this, &Application::detach_updater);
  connect(login_window_.get(), &LoginWindow::login_failed, this, [this] { connect_updater(true); });
  connect(login_window_.get(), &LoginWindow::signup_failed, this,
          [this] { connect_updater(true); });
  // The window shows itself, or stays hidden while it signs in by itself.
  login_window_->start();
  if (login_window_->isVisible()) {
    // The window takes the keyboard; start() put the focus in its form.
    login_window_->raise();
    login_window_->activateWindow();
  }
}

void Application::on_signed_in() {
  VIMO_LOG(2, "%s: signed in", *this);
  login_window_.reset();
  apply_start_options();
}

void Application::on_introduction_finished() {
  settings()[keys::onboarding_group].set(keys::onboarding_seen, keys::onboarding_done);
  VIMO_LOG(2, "introduction finished");
  if (!start_engine()) return;
  open_login_window(true);
  if (updater_) updater_->check();
}

void Application::apply_start_options() {
  VIMO_LOG(2, "%s: the tray panel", *this);
  VIMO_ASSERT(state_);
  tray_panel_ = std::make_unique<TrayPanel>(state_.get(), &tray_icon_);
  // Queued, as the sign-out: the slot deletes the panel that sends it.
  connect(tray_panel_.get(), &TrayPanel::quit_requested, this, &Application::on_quit_requested,
          Qt::QueuedConnection);
  connect(tray_panel_.get(), &TrayPanel::logout_requested, this, &Application::on_logout_requested,
          Qt::QueuedConnection);
  connect(this, &Application::files_added, tray_panel_.get(), &TrayPanel::add_files);
  connect(this, &Application::files_linked, tray_panel_.get(), &TrayPanel::link_files);
  tray_panel_->set_updater(updater_.get());
  act_on_options();
  // A verified update that waits at sign-in is the panel's to offer; it
  // is installed only once the person chooses to.
  if (updater_ && updater_->ready()) {
    if (update_offer_) update_offer_->close();
    tray_panel_->offer_update();
  }
}

void Application::act_on_options() {
  if (!options_) return;
  std::unique_ptr<StartOptions> options = std::move(options_);
  if (options->link)
    Q_EMIT files_linked(as_bytes(options->paths));
  else if (options->add)
    Q_EMIT files_added(as_bytes(options->paths));
  if (!options->forwarded_value.isEmpty() && state_)
    state_->apply_command_line_code(options->forwarded_value.toStdString(), false);
}

void Application::on_hand_over_connection() {
  VIMO_LOG(2, "%s: a later start", *this);
  // The panel shows beside its icon, placed before it shows.
  if (tray_panel_) {
    tray_panel_->toggle(true);
    return;
  }
  QWidget* window =
      login_window_ ? static_cast<QWidget*>(login_window_.get()) : intro_window_.data();
  if (window == nullptr) return;
  window->show();
  window->raise();
  window->activateWindow();
}

void Application::on_hand_over_message(const HandOver& message) {
  guarded("Application::on_hand_over_message", [&] {
    switch (message.kind) {
      case HandOver::Kind::show:
        on_hand_over_connection();
        return;
      case HandOver::Kind::add:
      case HandOver::Kind::link: {
        // A request that waits for the interface keeps what it has, so a
        // forwarded value and the paths of one start both arrive.
        if (!options_) options_ = std::make_unique<StartOptions>();
        options_->paths.clear();
        for (const QByteArray& item : message.items) options_->paths.push_back(item.toStdString());
        options_->link = message.kind == HandOver::Kind::link;
        options_->add = message.kind == HandOver::Kind::add;
        break;
      }
      case HandOver::Kind::forwarded:
        if (!options_) options_ = std::make_unique<StartOptions>();
        options_->forwarded_value = QString::fromUtf8(message.items.front());
        break;
      case HandOver::Kind::sign_out:
        // Queued like the panel's own sign-out: the hand-over's socket
        // finishes its message before the session goes.
        VIMO_LOG(2, "%s: a later start asks for the sign-out", *this);
        QMetaObject::invokeMethod(this, &Application::on_logout_requested, Qt::QueuedConnection);
        return;
    }
    if (tray_panel_) act_on_options();
  });
}

void Application::quit() {
  VIMO_LOG(2, "%s: quit", *this);
  quit_watchdog().arm(limits::quit_watchdog_ms);
  VIMO_LOG(1, "quitting");
  QCoreApplication::quit();
}

void Application::prepare_shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  VIMO_LOG(2, "%s: shutting down", *this);
  tray_icon_.hide();
  remove_running_marker();
  updater_.reset();
  delete intro_window_.data();
  if (state_) log_out(false, true);
  VIMO_ASSERT(!state_);
  VIMO_LOG(1, "shut down in order");
}

void Application::on_quit_requested() {
  prepare_shutdown();
  quit();
}

void Application::end_without_display() {
  VIMO_ERROR("%s: the display is gone: ending in order", *this);
  quit_watchdog().arm(limits::quit_watchdog_ms);
  prepare_shutdown();
  // Nothing of the interface can be drawn or taken down any more: the
  // windows, the Qt application and the static objects are left to the end
  // of the process.
  VIMO_LOG(1, "ending without a display");
  std::fflush(nullptr);
  std::_Exit(limits::display_lost_status);
}

void Application::on_logout_requested() {
  VIMO_LOG(2, "%s: sign-out asked for", *this);
  if (tray_panel_) log_out(true, false);
}

void Application::log_out(bool relogin, bool quiet) {
  VIMO_LOG(2, "%s: log out (again: %s, quietly: %s)", *this, relogin, quiet);
  drop_tray_panel();
  if (relogin && state_) engine::api::logout(state_->engine());
  tear_down_interface();
  // Signed out by choice: the login window, without a message.
  if (relogin) restart_login(false);
}

void Application::drop_tray_panel() {
  // The panel shows the hub: it goes first, now, with the rows it let go
  // of, so that nothing of it touches the hub once the hub is gone.
  if (!tray_panel_) return;
  tray_panel_->close_windows();
  tray_panel_.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Application::tear_down_interface() {
  VIMO_LOG(2, "%s: tearing the interface down", *this);
  login_window_.reset();
  tray_panel_.reset();
  tray_icon_.hide();
  state_.reset();
}

void Application::restart_login(bool after_error, const QString& reason) {
  VIMO_LOG(2, "%s: back to the login (%s)", *this, reason.toStdString());
  // The updater's window outlives sessions, but the one the person opened
  // from the panel (modal after an error, perhaps with a question over it)
  // would stand over the new login window: it goes with the session, and
  // the question with it; a download under way goes on.
  if (updater_) updater_->dismiss_dialog();
  drop_tray_panel();
  tear_down_interface();
  if (!create_state()) return;
  // The saved login is filled in, but never used by itself: the person
  // signed out, or the service ended the session.
  open_login_window(true, false);
  if (!after_error) return;
  const QString why = reason.trimmed();
  login_window_->set_message(
      why.isEmpty()
          ? QString::fromUtf8(texts::session_ended)
          : QString::fromUtf8(texts::session_ended_because).arg(plain_text::inline_text(why)),
      QString(), true);
}

void Application::offer_update() {
  // Signed in, the tray panel offers it, in its notice and its menu.
  if (tray_panel_ || !updater_ || !updater_->ready()) return;
  update_offer_ = show_update_offer(*updater_);
  connect(update_offer_.data(), &Popup::clicked, this, &Application::install_update_if_ready);
}

void Application::install_update_if_ready() {
  VIMO_LOG(2, "%s: install the update if one is ready", *this);
  if (updater_ && updater_->ready()) updater_->install();
  connect_updater(true);
}

void Application::connect_updater(bool connect) {
  for (const QMetaObject::Connection& connection : updater_connections_)
    QObject::disconnect(connection);
  updater_connections_.clear();
  if (!connect || !updater_ || !login_window_) return;
  Updater* updater = updater_.get();
  LoginWindow* window = login_window_.get();
  updater_connections_ = {
      QObject::connect(updater, &Updater::download_started, window, &LoginWindow::show_notice),
      QObject::connect(updater, &Updater::progress, window, &LoginWindow::log_progress),
      QObject::connect(updater, &Updater::checked, window, &LoginWindow::update_caption),
      // The client is about to be replaced: no sign-in starts meanwhile.
      QObject::connect(updater, &Updater::installing, window, &LoginWindow::disable_inputs),
      // A sign-in the person starts comes before the update's dialog.
      QObject::connect(window, &LoginWindow::login_started, updater, &Updater::hide_dialog),
      QObject::connect(window, &LoginWindow::signup_started, updater, &Updater::hide_dialog),
  };
}

void Application::detach_updater() {
  VIMO_LOG(2, "%s: the updater leaves the login window", *this);
  connect_updater(false);
}

void Application::centre_update_dialog() {
  if (!updater_ || updater_->dialog() == nullptr || !login_window_) return;
  QWidget* dialog = updater_->dialog();
  const QRect login = login_window_->rect();
  const QRect own = dialog->rect();
  dialog->move(
      login_window_->x() + (login.right() - login.left()) / 2 - (own.right() - own.left()) / 2,
      login_window_->y() + (login.bottom() - login.top()) / 2 - (own.bottom() - own.top()) / 2);
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
  if (watched == application_.get() && event->type() == QEvent::Close) {
    VIMO_LOG(3, "the session closes the application");
    remove_running_marker();
    updater_.reset();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vorn
