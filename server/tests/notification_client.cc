// The notification client against the local service's channel: the
// handshake as the service saw it, notifications through the queue, and
// every fault the client mends by reconnecting or reports as a refusal.

#include "server/notification_client.hh"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sched/signal.hh"
#include "sched/wait.hh"
#include "server/notification_decoder.hh"
#include "server/notification_pin.hh"
#include "server/tests/service_fixture.hh"
#include "server/wire_names.hh"

namespace server {
namespace testing {
namespace {

using Status = NotificationClient::Status;
using std::chrono::milliseconds;

/// Short periods, so that faults show quickly.
constexpr auto ping_period = milliseconds(200);
constexpr auto reconnect_delay = milliseconds(100);
/// How long a test waits for what must come before it gives up: a guard
/// against hanging, far beyond what any step takes.
constexpr auto patience = std::chrono::seconds(15);

/// Statuses records what a client reported, and lets a test wait for it.
struct Statuses {
  std::vector<Status> seen;
  sched::Signal changed{"statuses changed"};

  NotificationClient::StatusCallback callback() {
    return [this](const Status& status) {
      seen.push_back(status);
      changed.signal();
    };
  }

  /// Waits until `done` holds; fails the test when it does not come.
  void wait_until(const std::function<bool()>& done) {
    while (!done()) {
      if (!sched::wait_for(changed, patience)) {
        ADD_FAILURE() << "no such status after " << seen.size() << " reports";
        return;
      }
    }
  }
  /// Waits for `count` reports in all.
  void wait_for_count(std::size_t count) {
    wait_until([&] { return seen.size() >= count; });
  }
  /// Waits for the next connected report after the first `after`.
  void wait_connected(std::size_t after = 0) {
    wait_until([&] {
      for (std::size_t i = after; i < seen.size(); ++i)
        if (seen[i].connected) return true;
      return false;
    });
  }
};

class NotificationClientTest : public ServiceTest {
 protected:
  /// Signs a fresh account in and runs `body` with its identity; clears
  /// the service's fault afterwards.
  static void with_identity(const std::string& login,
                            const std::function<void(const NotificationIdentity&)>& body) {
    with_client([&](FastClient& client) {
      Session session = sign_up(client, login);
      EXPECT_EQ(session.service.port, service->notify_port()) << "the sign-in answer's port";
      body({session.self.id, session.device.id, client.session_cookie()});
      service->control_post("/notify/fault", {{"fault", nullptr}});
    });
  }

  static std::unique_ptr<NotificationClient> make(Statuses& statuses,
                                                  NotificationClient::RetryCallback retry = {}) {
    auto client = std::make_unique<NotificationClient>(
        "127.0.0.1", static_cast<std::uint16_t>(service->notify_port()), statuses.callback(),
        std::move(retry), notification_pin(), reconnect_delay);
    client->set_ping_period(ping_period);
    client->set_connect_timeout(std::chrono::seconds(2));
    client->set_handshake_timeout(std::chrono::seconds(2));
    return client;
  }

  static void push(const NotificationIdentity& identity, const nlohmann::json& message) {
    service->control_post("/notify/push", {{"user_id", identity.user_id}, {"message", message}});
  }

  static void fault(const nlohmann::json& body) { service->control_post("/notify/fault", body); }
};

TEST_F(NotificationClientTest, ConnectsAsTheServiceLoggedAndHandsOutWhatIsPushed) {
  with_identity("hand@example.org", [](const NotificationIdentity& identity) {
    Statuses statuses;
    auto client = make(statuses);
    client->connect(identity);
    statuses.wait_connected();
    ASSERT_EQ(statuses.seen.size(), 1u);
    EXPECT_TRUE(statuses.seen[0].first);
    EXPECT_EQ(statuses.seen[0].message(), "");
    EXPECT_TRUE(client->connected());
    push(identity, {{"kind", 217}, {"value", "hello"}});
    std::unique_ptr<Notification> text = client->poll();
    ASSERT_EQ(text->type, NotificationType::text);
    EXPECT_EQ(dynamic_cast<TextNotification&>(*text).value, "hello");
    nlohmann::json record = service->control_get("/notify/log").back();
    EXPECT_EQ(record["greeting"], wire::text::notification_greeting);
    EXPECT_TRUE(record["accepted"].get<bool>());
    EXPECT_EQ(record["connect"][wire::key::user_id], identity.user_id);
    EXPECT_EQ(record["connect"][wire::key::device_id], identity.device_id.stringify());
    EXPECT_EQ(client->reconnections(), 0);
    client->disconnect();
    EXPECT_FALSE(client->connected());
  });
}

TEST_F(NotificationClientTest, ADroppedConnectionIsReportedThenMadeAgain) {
  with_identity("drop@example.org", [](const NotificationIdentity& identity) {
    Statuses statuses;
    auto client = make(statuses);
    client->connect(identity);
    statuses.wait_connected();
    push(identity, {{"kind", 10}, {"user_id", "kept"}});
    // Let the notification arrive, then cut the connection under it.
    while (client->queued() == 0) sched::sleep(milliseconds(10));
    fault({{"fault", "drop"}});
    statuses.wait_connected(1);
    ASSERT_EQ(statuses.seen.size(), 3u);
    EXPECT_FALSE(statuses.seen[1].connected);
    EXPECT_TRUE(statuses.seen[1].recoverable) << statuses.seen[1].message();
    EXPECT_TRUE(statuses.seen[2].connected);
    EXPECT_FALSE(statuses.seen[2].first);
    EXPECT_EQ(statuses.seen[2].reconnections, 1);
    EXPECT_EQ(client->reconnections(), 1);
    std::unique_ptr<Notification> kept = client->poll();
    EXPECT_EQ(dynamic_cast<UserChangeNotification&>(*kept).user_id, "kept");
  });
}

}  // namespace
}  // namespace testing
}  // namespace server
