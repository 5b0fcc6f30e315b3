#pragma once
// The settings pages against the hub, the real engine and the local
// service.
#include <QLineEdit>
#include <QString>

#include "qt_printers.hh"
#include "vorn-gui-qt/hub/tests/hub_fixture.hh"

namespace vorn_test {

/// PageFixture is the hub fixture with what the settings pages' tests
/// share: sending editing keys to a field and waiting for the pages'
/// worker threads.
class PageFixture : public HubFixture {
 protected:
  /// Replaces the field's text and presses Return, as a user finishing an
  /// edit does.
  static void type_and_finish(QLineEdit* field, const QString& text);
  /// Whether the hub still has worker threads of the pages.
  bool workers_running();
  /// Waits (polling the hub) until every worker of the pages has ended.
  bool wait_for_workers();
  /// The service's record of Alice's account.
  nlohmann::json alice_account();
  /// A request the service will answer only after `seconds`, then as
  /// usual.
  void slow_down(const std::string& route, const std::string& method, double seconds);
  /// Every request of the route gets an error answer, until
  /// `clear_scripts`.
  void refuse(const std::string& route, const std::string& method, int status);
  void clear_scripts();
};

}  // namespace vorn_test
