#pragma once
// A login window over a hub against the local service, with the settings
// of the login screens cleared before each test.
#include <memory>
#include <vector>

#include <QObject>
#include <QString>

#include "hub_fixture.hh"
#include "vorn-gui-qt/app/tray_icon.hh"
#include "vorn-gui-qt/login/window/login_window.hh"

namespace vorn_test {

/// Signals is what a login window emitted, in order.
struct Signals {
  std::vector<const char*> names;
  bool has(const char* name) const;
  void clear() { names.clear(); }
};

class LoginFixture : public HubFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// A new window (the previous one goes first), its signals recorded.
  vorn::LoginWindow& make_window(bool apply_saved_login = true, bool notice = false);
  /// Processes events until the window's keyring reads answered.
  void settle_keyring();
  /// The text the window's message line shows.
  QString message() const;
  /// The field that has the window's focus.
  QWidget* focused() const;

  std::unique_ptr<vorn::TrayIcon> tray;
  std::unique_ptr<vorn::LoginWindow> window;
  Signals emitted;
};

/// The settings groups of the login screens, emptied.
void clear_login_settings();

}  // namespace vorn_test
