// The application object's teardown order, with the real hub and engine:
// the tray panel and everything it let go of are gone before the hub they
// show, on a sign-out and on quitting. One application per process, as in
// the program: each test runs in a process of its own.
#include "vorn-gui-qt/application.hh"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/panels/tray/tray_panel.hh"
#include "vorn-gui-qt/settings/window/profile_page.hh"
#include "vorn-gui-qt/settings/window/settings_window.hh"

namespace {

// Folders of its own for the settings, the engine's home and the runtime
// socket, and no service to reach.
class ApplicationTeardown : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folders.isValid());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
      const QString path = folders.filePath(QString::fromLatin1(name));
      QDir().mkpath(path);
      QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      qputenv(name, QFile::encodeName(path));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TOLVANE_API_PORT", "9");
    qputenv("TOLVANE_NOTIFICATIONS", "0");
    application = std::make_unique<vorn::Application>(argc, argv.data());
  }
  void TearDown() override { application.reset(); }

  // Makes a hub with its login window, then the tray panel on it, as a
  // sign-in does.
  void open_panel() {
    application->restart_login();
    ASSERT_NE(nullptr, application->state());
    application->apply_start_options();
    ASSERT_NE(nullptr, application->tray_panel());
  }

  // Whether the panel was still there when the hub went.
  bool panel_outlived_hub(const std::function<void()>& teardown) {
    QPointer<vorn::TrayPanel> panel = application->tray_panel();
    bool hub_gone = false;
    bool outlived = false;
    QObject::connect(application->state(), &QObject::destroyed, [&] {
      hub_gone = true;
      outlived = !panel.isNull();
    });
    teardown();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(hub_gone);
    EXPECT_TRUE(panel.isNull());
    return outlived;
  }

  QTemporaryDir folders{QDir::tempPath() + QStringLiteral("/vorn-application-XXXXXX")};
  char name[8] = "Tolvane";
  std::vector<char*> argv{name, nullptr};
  int argc = 1;
  std::unique_ptr<vorn::Application> application;
};

TEST_F(ApplicationTeardown, SigningOutDeletesThePanelBeforeTheHub) {
  open_panel();
  EXPECT_FALSE(panel_outlived_hub([&] { application->log_out(true, false); }));
  EXPECT_NE(nullptr, application->state()) << "a new hub for the login window";
  EXPECT_NE(nullptr, application->login_window());
  EXPECT_EQ(nullptr, application->tray_panel());
  // Signed out twice in a row: the second panel goes the same way.
  application->apply_start_options();
  EXPECT_FALSE(panel_outlived_hub([&] { application->log_out(true, false); }));
}

TEST_F(ApplicationTeardown, QuittingDeletesThePanelBeforeTheHub) {
  open_panel();
  EXPECT_FALSE(panel_outlived_hub([&] { application->prepare_shutdown(); }));
  EXPECT_EQ(nullptr, application->state());
}

TEST_F(ApplicationTeardown, SigningOutUnderAnOpenDialogThreeTimesInARow) {
  // Each kind of dialog the panel opens, open while the person signs out:
  // the dialog goes with the panel, answering nothing, and the next
  // sign-in finds a new panel.
  const std::function<QDialog*(vorn::TrayPanel&)> opened[] = {
      [](vorn::TrayPanel& panel) -> QDialog* {
        panel.pick_files();
        return panel.findChild<QFileDialog*>();
      },
      [](vorn::TrayPanel& panel) -> QDialog* {
        panel.ask_text();
        return panel.findChild<QInputDialog*>();
      },
      [](vorn::TrayPanel& panel) -> QDialog* {
        panel.findChild<QAction*>(QStringLiteral("settings"))->trigger();
        vorn::ProfilePage* page = panel.settings_window()->profile_page();
        page->change_password();
        return page->password_window();
      },
  };
  open_panel();
  for (int round = 0; round < 3; ++round) {
    for (const auto& open : opened) {
      SCOPED_TRACE(round);
      QPointer<QDialog> dialog = open(*application->tray_panel());
      ASSERT_FALSE(dialog.isNull());
      ASSERT_TRUE(dialog->isVisible());
      EXPECT_FALSE(panel_outlived_hub([&] { application->log_out(true, false); }));
      EXPECT_TRUE(dialog.isNull());
      ASSERT_NE(nullptr, application->login_window());
      application->apply_start_options();
      ASSERT_NE(nullptr, application->tray_panel());
    }
  }
}

}  // namespace
