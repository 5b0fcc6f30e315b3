// The screenshots of the settings window's pages, the password dialog and
// the screenshot picker with a picked area, made on a real X server with a
// signed-in account of the local service, written as PNG files into the
// folder named on the command line.
//
//     settings_screens <folder>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "local_service.hh"
#include "vorn-gui-qt/app/settings.hh"
#include "vorn-gui-qt/app/settings_keys.hh"
#include "vorn-gui-qt/hub/state.hh"
#include "vorn-gui-qt/resources/bundle.hh"
#include "vorn-gui-qt/resources/fonts.hh"
#include "vorn-gui-qt/settings/password_dialog.hh"
#include "vorn-gui-qt/settings/profile_page.hh"
#include "vorn-gui-qt/settings/screenshot_overlay.hh"
#include "vorn-gui-qt/settings/settings_widgets.hh"
#include "vorn-gui-qt/settings/settings_window.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"

namespace {

using namespace vorn;

// Waits with the event loop running, so that timers, layout and painting catch up before a picture
// is taken.
void settle(int ms = 300) {
  QTest::qWait(ms);
  QApplication::processEvents();
}

bool save(const QImage& image, const QDir& folder, const char* name) {
  const QString path = folder.filePath(QString::fromLatin1(name));
  if (!image.save(path)) {
    std::fprintf(stderr, "settings_screens: cannot write %s\n", path.toLocal8Bit().constData());
    return false;
  }
  std::printf("settings_screens: %s\n", path.toLocal8Bit().constData());
  return true;
}

void setenv_text(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

// Signs a new account up through the hub and loads it; false when the
// service does not answer.
bool sign_up(State& hub) {
  // 0 means no answer yet; the handler below replaces it with the code the hub reports.
  int status = 0;
  QObject::connect(&hub, &State::sign_up_finished, [&status](int code) { status = code; });
  hub.sign_up("Alice Liddell", "alice@example.com", "alice's password");
  // At most 3000 rounds of 20 ms, about a minute, ending at the first answer. Each round runs the
  // event loop and polls the hub.
  for (int i = 0; i < 3000 && status == 0; ++i) {
    QTest::qWait(20);
    hub.poll();
  }
  // Only code 1 goes on to loading; a timeout leaves 0 and fails here as well.
  if (status != 1) return false;
  hub.load();
  settle(500);
  return true;
}

}  // namespace

// Returns 2 for a wrong command line, 1 when the sign-up or any picture fails, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: settings_screens <folder>\n");
    return 2;
  }
  // Declared first and so destroyed last, after the service and the application that use files in
  // it.
  QTemporaryDir home;
  setenv_text("HOME", home.path().toStdString());
  // The XDG variables take precedence over HOME, so values inherited from the caller would lead
  // out of the temporary folder.
  setenv_text("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toStdString());
  setenv_text("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")).toStdString());
  const QString downloads = home.filePath(QStringLiteral("Downloads"));
  QDir().mkpath(downloads);
  server::testing::LocalService service;
  service.start();
  setenv_text("TOLVANE_API_SCHEME", "http");
  // The ports are read from the service after its start, and must be in the environment before the
  // hub is made.
  setenv_text("TOLVANE_API_PORT", std::to_string(service.api_port()));
  setenv_text("TOLVANE_NOTIFICATIONS", "1");
  setenv_text("TOLVANE_NOTIFICATION_PORT", std::to_string(service.notify_port()));
  setenv_text("TOLVANE_ENGINE_LOG", home.filePath(QStringLiteral("engine.log")).toStdString());
  setenv_text("TOLVANE_DOWNLOAD_DIR", downloads.toStdString());

  QApplication application(argc, argv);
  // As the application object does at its start: the bundle's pictures
  // and fonts, the application's family as the default font.
  register_resources();
  register_bundle_fonts();
  QApplication::setFont(QFont(styles::application_family));
  QDir folder(QString::fromLocal8Bit(argv[1]));
  // Creates the folder itself, with its parents, if it is not there yet.
  folder.mkpath(QStringLiteral("."));

  bool ok = true;
  {
    // The inner block ends the hub's life before the application object's.
    State hub;
    if (!sign_up(hub)) {
      std::fprintf(stderr, "settings_screens: the sign-up failed\n");
      return 1;
    }
    hub.set_first_shortcut(QString());
    hub.set_second_shortcut(QString());
    auto window = std::make_unique<SettingsWindow>(&hub, nullptr);
    window->move(60, 40);
    window->show();
    settle(600);
    // In the order of the tabs, because the loop uses one index for both.
    const char* pages[] = {"settings-general.png", "settings-profile.png",
                           "settings-shortcuts.png"};
    for (int index = 0; index < 3; ++index) {
      window->tab_widget()->setCurrentIndex(index);
      settle();
      // save() stands first so that a failed picture does not keep the later ones from being
      // written.
      ok = save(window->grab().toImage(), folder, pages[index]) && ok;
    }

    window->tab_widget()->setCurrentIndex(1);
    window->profile_page()->change_password();
    PasswordDialog* dialog = window->profile_page()->password_window();
    // Differs from the password used at sign-up, so the picture shows the dialog after a wrong
    // entry.
    dialog->current_password_field()->setText(QStringLiteral("not the password"));
    dialog->new_password_field()->setText(QStringLiteral("a new password"));
    dialog->confirm()->click();
    settle();
    ok = save(dialog->grab().toImage(), folder, "settings-password.png") && ok;
    // The picker takes its picture of the desktop when it opens, so the dialog has to be gone by
    // then.
    dialog->hide();

    window->tab_widget()->setCurrentIndex(0);
    settle();
    // Set before the picker is made, so that it finds the magnifier switched on from the start.
    settings()[keys::magnifier_group].set(keys::magnifier_key, true);
    auto picker = std::make_unique<ScreenshotOverlay>();
    settle(600);
    // With the window's content at (60, 40), the drag runs from (90, 170) to (510, 360), an area
    // of 421 by 191 pixels as both end pixels count. The points are screen positions used as the
    // picker's own, which fits a picker that starts at the screen's origin.
    const QPoint from = window->geometry().topLeft() + QPoint(30, 130);
    const QPoint to = from + QPoint(420, 190);
    QTest::mousePress(picker.get(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(picker.get(), (from + to) / 2);
    QTest::mouseMove(picker.get(), to);
    settle();
    // Taken while the button is still down, because the release completes the pick.
    ok = save(picker->grab().toImage(), folder, "settings-picker.png") && ok;
    QTest::mouseRelease(picker.get(), Qt::LeftButton, Qt::NoModifier, to);
    settle();
    picker.reset();
    settings()[keys::magnifier_group].remove(keys::magnifier_key);
    // The window holds a pointer to the hub, so it goes before the block ends.
    window.reset();
  }
  return ok ? 0 : 1;
}
