#pragma once
// A test fixture for the notification channel: the local service, and a
// signed-in identity to connect with.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "server/notifications/notification_connection.hh"
#include "server/tests/service_fixture.hh"

namespace server {
namespace testing {

/// NotificationTest runs the local service for its suite and signs fresh
/// accounts in for the notification channel.
class NotificationTest : public ServiceTest {
 public:
  /// Signs a fresh account in and runs `body` with its identity, in a
  /// coroutine; clears the service's notification fault afterwards.
  static void with_identity(const std::string& login,
                            const std::function<void(const NotificationIdentity&)>& body) {
    with_client([&](FastClient& client) {
      Session session = sign_up(client, login);
      EXPECT_EQ(session.service.port, service->notify_port()) << "the sign-in answer's port";
      body({session.self.id, session.device.id, client.session_cookie()});
      service->control_post("/notify/fault", {{"fault", nullptr}});
    });
  }
};

}  // namespace testing
}  // namespace server
