// The screenshots of the login screens and the update dialog, one PNG per
// state, written into the folder named on the command line. Run on a real
// display (Xvfb in the tests): each window is shown and grabbed.
//
//     login_screens <folder>
#include <cstdio>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "vimo/core/environment.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/app/texts.hh"
#include "vorn-gui-qt/app/tray_icon.hh"
#include "vorn-gui-qt/app/update/status_dialog.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/login/proxy/proxy_settings_form.hh"
#include "vorn-gui-qt/login/texts.hh"
#include "vorn-gui-qt/login/window/login_window.hh"
#include "vorn-gui-qt/login/window/status_messages.hh"
#include "vorn-gui-qt/resources/bundle.hh"
#include "vorn-gui-qt/resources/fonts.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"

namespace {

using namespace vorn;

void settle(int ms = 150) {
  QTest::qWait(ms);
  QApplication::processEvents();
}

// The window as it is on the screen: its own grab, with a hairline frame so
// the edge of a white window shows on a white page.
QImage framed(QWidget* window) {
  window->show();
  window->raise();
  settle();
  const QImage inner = window->grab().toImage();
  QImage picture(inner.size() + QSize(2, 2), QImage::Format_RGB32);
  picture.fill(QColor(180, 180, 180));
  QPainter painter(&picture);
  painter.drawImage(1, 1, inner);
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // Settings and engine state of the screenshots' own.
  QTemporaryDir home;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
    vimo::os::setenv(name, QDir(home.path()).filePath(QString::fromLatin1(name)).toStdString(),
                     true);
  vimo::os::setenv("TOLVANE_ENGINE_LOG",
                   QDir(home.path()).filePath(QStringLiteral("log")).toStdString(), true);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  register_resources();
  register_bundle_fonts();
  QApplication::setFont(QFont(styles::application_family));
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  int failures = 0;
  auto save = [&](const QImage& picture, const char* name) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    if (picture.isNull() || !picture.save(path)) {
      std::fprintf(stderr, "%s was not written\n", qPrintable(path));
      ++failures;
    }
  };

  State hub;
  TrayIcon tray(tray_grey);
  {
    // The log-in tab with a saved address.
    settings()[keys::login_group].set(keys::saved_email, QStringLiteral("ada@example.com"));
    LoginWindow window(&hub, &tray, true, true);
    window.start();
    settle(400);
    window.set_message(QString(), QString(), false);
    save(framed(&window), "login-log-in");

    window.password_field()->setText(QStringLiteral("not the password"));
    window.on_login_result(login_status::access_denied);
    save(framed(&window), "login-error");

    window.set_mode(LoginWindow::mode_busy, true);
    window.disable_inputs();
    save(framed(&window), "login-busy");

    // The web sign-in gave no address: the window asks for one.
    window.enable_inputs();
    window.set_mode(LoginWindow::mode_log_in, true);
    window.email_field()->clear();
    window.set_message(QString(), QString(), true);
    window.ask_for_email();
    save(framed(&window), "login-web-completion");
  }
  {
    // A new person: the sign-up tab (the keyring note shows where none runs).
    vorn::settings()[keys::login_group].remove(keys::saved_email);
    LoginWindow window(&hub, &tray, true, false);
    window.start();
    window.full_name_field()->setText(QStringLiteral("Zoë Ångström"));
    settle(400);
    save(framed(&window), "login-sign-up");

    QTest::mouseClick(window.proxy_link(), Qt::LeftButton);
    ProxySettingsForm* form = window.proxy_form();
    form->enable_box()->setCheckState(Qt::Checked);
    form->host_field()->setText(QStringLiteral("proxy.example.com"));
    form->port_field()->setText(QStringLiteral("3128"));
    form->user_field()->setText(QStringLiteral("ada"));
    form->password_field()->setText(QStringLiteral("secret"));
    save(framed(form), "login-proxy");
  }
  {
    // The update dialog downloading, and after a refused package.
    StatusDialog dialog(nullptr);
    dialog.show_message(QCoreApplication::translate("vorn::Updater", texts::update_downloading)
                            .arg(QStringLiteral("0.9.41")));
    dialog.set_value(QStringLiteral("Sending starts sooner.<br>Links show their size."));
    dialog.set_progress(qint64(3) << 30, qint64(5) << 30);
    save(framed(&dialog), "update-dialog");
    dialog.show_error(QCoreApplication::translate("vorn::Updater", texts::update_refused)
                          .arg(QStringLiteral("its signature does not verify")));
    dialog.set_value(QString());
    dialog.show_finished(true);
    save(framed(&dialog), "update-refused");
  }
  std::printf("login screens in %s\n", qPrintable(folder));
  return failures == 0 ? 0 : 1;
}
