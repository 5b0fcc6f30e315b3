// One notification connection against the local service's channel: the
// handshake as the service logged it, pings, pushes and the faults that
// end a connection, transient or refused.

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/notifications/notification_connection.hh"
#include "server/notifications/notification_pin.hh"
#include "server/tests/notification_fixture.hh"
#include "server/wire_names.hh"
#include "vimo/tests/load.hh"

namespace server {
namespace testing {
namespace {

/// The connect, handshake and read limit (idle-machine time).
constexpr auto idle_period = std::chrono::milliseconds(2000);
// Called afresh wherever a limit is needed, so that the connect, handshake and read limits all
// pass through stretched() instead of using the idle-machine figure directly.
sched::Duration period() { return vimo::testing::stretched(idle_period); }

NotificationConnection::Fingerprint build_tree_pin() { return notification_pin(); }

class NotificationConnectionTest : public NotificationTest {
 protected:
  // The constructor connects and shakes hands before it returns, so an object from here is already
  // accepted, and a fault or refusal comes out of this call as an exception. The default pin is
  // worked out again at each call, as C++ evaluates default arguments per call.
  static std::unique_ptr<NotificationConnection> open(
      const NotificationIdentity& identity,
      const NotificationConnection::Fingerprint& pin = build_tree_pin()) {
    return std::make_unique<NotificationConnection>(
        "127.0.0.1", static_cast<std::uint16_t>(service->notify_port()), pin, identity, period(),
        period());
  }
};

TEST_F(NotificationConnectionTest, HandshakePingAndPushAsTheServiceSawThem) {
  with_identity("hand@example.org", [](const NotificationIdentity& identity) {
    auto connection = open(identity);
    connection->ping();
    // The pong is read before the push is asked for, so that the next read finds the pushed text
    // and not the answer to the ping.
    EXPECT_EQ(connection->read(period())->type, NotificationType::pong);
    service->control_post("/notify/push", {{"user_id", identity.user_id},
                                           {"message", {{"kind", 217}, {"value", "hello"}}}});
    auto text = connection->read(period());
    // Must come before the cast, which would throw std::bad_cast on another class. A failing
    // ASSERT leaves only this lambda, so with_identity still clears the service's fault
    // afterwards.
    ASSERT_EQ(text->type, NotificationType::text);
    EXPECT_EQ(dynamic_cast<TextNotification&>(*text).value, "hello");
    // The last entry of the log belongs to the connection opened above. Its single ping is the
    // explicit call, so the connection must not have sent one by itself in the meantime.
    nlohmann::json record = service->control_get("/notify/log").back();
    EXPECT_EQ(record["greeting"], wire::text::notification_greeting);
    EXPECT_TRUE(record["accepted"].get<bool>());
    EXPECT_EQ(record["connect"][wire::key::user_id], identity.user_id);
    EXPECT_EQ(record["connect"][wire::key::device_id], identity.device_id.stringify());
    EXPECT_EQ(record["connect"][wire::key::client_version],
              nlohmann::json({{"major", 0}, {"minor", 9}, {"third", 40}}));
    EXPECT_EQ(record["pings"].size(), 1u);
  });
}

TEST_F(NotificationConnectionTest, FaultsAreTransientAndRefusalsFatal) {
  with_identity("faults@example.org", [](const NotificationIdentity& identity) {
    // `refused` chooses which of the two exception classes must arrive, and `shown` is a piece of
    // text its what() must contain.
    struct Row {
      const char* name;
      nlohmann::json fault;
      bool refused;
      const char* shown;
    };
    const Row rows[] = {
        {"another greeting", {{"fault", "greeting_other"}}, false, "another greeting"},
        {"refusal code",
         {{"fault", "refuse"}, {"code", -7}, {"message", "banned here"}},
         true,
         "banned here"},
        {"reconnect while connecting", {{"fault", "reconnect"}}, true, "reconnect"},
        {"another certificate", {{"fault", "wrong_certificate"}}, false, "failed"},
        {"failed TLS handshake", {{"fault", "tls_failure"}}, false, "failed"},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      // Posted before open(), because the handshake that the fault disturbs runs inside the
      // constructor.
      service->control_post("/notify/fault", row.fault);
      std::size_t before = service->control_get("/notify/log").size();
      try {
        open(identity);
        ADD_FAILURE() << "connected";
      } catch (const NotificationRefusedError& error) {
        EXPECT_TRUE(row.refused) << error.what();
        EXPECT_NE(std::string(error.what()).find(row.shown), std::string::npos) << error.what();
      } catch (const TransientNotificationError& error) {
        EXPECT_FALSE(row.refused) << error.what();
        EXPECT_NE(std::string(error.what()).find(row.shown), std::string::npos) << error.what();
      }
      // The service does log this connection, so the log grows by one, but the greeting stays
      // null: the pin is compared once the TLS handshake has shown the certificate, and the client
      // gives up before it sends its greeting.
      if (row.fault["fault"] == "wrong_certificate") {
        nlohmann::json log = service->control_get("/notify/log");
        ASSERT_EQ(log.size(), before + 1);
        EXPECT_TRUE(log.back()["greeting"].is_null()) << "sent after the TLS handshake";
      }
    }
    // With the fault cleared, the refusal below can only come from the forged session id. The
    // unchanged identity then connects, which shows that nothing else stood in the way.
    service->control_post("/notify/fault", {{"fault", nullptr}});
    NotificationIdentity stranger = identity;
    stranger.session_id = "forged";
    EXPECT_THROW(open(stranger), NotificationRefusedError);
    EXPECT_NO_THROW(open(identity));
  });
}

TEST_F(NotificationConnectionTest, MalformedMessagesMidStreamAreTransient) {
  with_identity("stream@example.org", [](const NotificationIdentity& identity) {
    for (const char* fault : {"garbage", "array", "kind_wrong_type", "unlisted_kind"}) {
      SCOPED_TRACE(fault);
      auto connection = open(identity);
      // Posted after open(), so that the handshake passes and the fault meets the read instead.
      service->control_post("/notify/fault", {{"fault", fault}});
      EXPECT_THROW(connection->read(period()), MalformedNotificationError);
    }
    for (const char* fault : {"half_then_close", "drop"}) {
      SCOPED_TRACE(fault);
      auto connection = open(identity);
      service->control_post("/notify/fault", {{"fault", fault}});
      EXPECT_THROW(connection->read(period()), TransientNotificationError);
    }
    auto connection = open(identity);
    // A terminate on an accepted connection counts as a refusal, unlike the two cut streams above,
    // which are transient.
    service->control_post("/notify/fault", {{"fault", "terminate"}});
    EXPECT_THROW(connection->read(period()), NotificationRefusedError);
  });
}

TEST(NotificationPin, BuiltInIsTheBuildTreesCertificateAndTheSettingReplacesIt) {
  // If the file can't be read, hex stays empty, and parse_notification_pin refuses an empty text,
  // so the test fails rather than comparing nothing.
  std::ifstream in(std::string(TOLVANE_SERVICE_KEYS_DIR) + "/service.sha1");
  std::string hex;
  in >> hex;
  ::unsetenv(notification_pin_variable);
  EXPECT_EQ(notification_pin(), parse_notification_pin(hex));
  const std::string other = "00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:11:22:33";
  ::setenv(notification_pin_variable, other.c_str(), 1);
  // The variable is looked up at each call, so setting it after the first call still takes effect.
  // Colons between the bytes are accepted.
  EXPECT_EQ(notification_pin(), parse_notification_pin(other));
  // The bytes 00 to 99 fill places 0 to 9, so place 10 holds aa.
  EXPECT_EQ(notification_pin()[10], 0xaa);
  ::unsetenv(notification_pin_variable);
  // In turn: no digits, one byte only, the right length of forty characters but starting with two
  // that are no hex digits, and an odd number of digits.
  for (const char* bad : {"", "12", "zz11223344556677889900aabbccddeeff001122", "0011223"}) {
    EXPECT_THROW(parse_notification_pin(bad), vimo::Error) << bad;
  }
}

}  // namespace
}  // namespace testing
}  // namespace server
