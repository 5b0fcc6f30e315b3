// Every kind of notification message decoded to its class, and the
// messages that are no notification.

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/notification_decoder.hh"
#include "server/tests/notification_samples.hh"

using namespace server;
using server::testing::notification_samples;
using server::testing::NotificationSample;
using server::testing::sample_link_fields;
using server::testing::sample_peer_fields;

namespace {

TEST(NotificationDecoder, DecodesEveryKindToItsClass) {
  for (const NotificationSample& kind : notification_samples()) {
    SCOPED_TRACE(kind.name);
    std::unique_ptr<Notification> notification;
    ASSERT_NO_THROW(notification = decode_notification(kind.text));
    ASSERT_TRUE(notification);
    EXPECT_EQ(notification->type, kind.type);
    EXPECT_NO_THROW(kind.check(*notification));
  }
}

TEST(NotificationDecoder, RejectsMessagesThatAreNoNotification) {
  const std::vector<std::pair<const char*, std::string>> messages = {
      {"garbage", "\x01garbage"},
      {"empty", ""},
      {"top-level array", R"([{"kind":208}])"},
      {"no kind", R"({"user_id":"u1"})"},
      {"kind as a string", R"({"kind":"208"})"},
      {"kind as a real", R"({"kind":208.0})"},
      {"unlisted kind", R"({"kind":5})"},
      {"kind without class", R"({"kind":128})"},
      {"kind none", R"({"kind":0})"},
      {"missing member", R"({"kind":10})"},
      {"member of the wrong type", R"({"kind":217,"value":3})"},
      {"endpoints without second list",
       R"({"kind":11,"transaction_id":"t","status":true,"endpoints":{"first_endpoints":[]}})"},
      {"endpoint entry no object",
       R"({"kind":11,"transaction_id":"t","status":true,"endpoints":{"first_endpoints":[1],"second_endpoints":[]}})"},
      {"half a message", R"({"kind":10,"user_id":"u)"},
      {"transaction with a bad member", "{\"kind\":7," + sample_peer_fields + ",\"status\":\"x\"}"},
  };
  for (const auto& message : messages) {
    SCOPED_TRACE(message.first);
    EXPECT_THROW(decode_notification(message.second), MalformedNotificationError);
  }
}

TEST(NotificationDecoder, TerminateIsARefusalAndLeavesTheProcessRunning) {
  try {
    decode_notification(R"({"kind":666})");
    FAIL() << "terminate decoded";
  } catch (const NotificationRefusedError& error) {
    EXPECT_NE(std::string(error.what()).find("ended"), std::string::npos);
  }
}

TEST(NotificationDecoder, DeletesEveryClassThroughTheBase) {
  std::unique_ptr<Notification> link =
      decode_notification("{\"kind\":6," + sample_link_fields + "}");
  std::unique_ptr<Notification> payload = decode_notification(R"({"kind":42,"x":"y"})");
  link.reset();  // ASan reports leaks of the record part or the holder
  payload.reset();
}

}  // namespace
