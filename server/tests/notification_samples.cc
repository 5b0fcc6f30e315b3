/*
 * Builds the table of sample messages that the tests run through the decoder, pairing a text with
 * the type it must yield and a function that inspects the result. Two shared field lists, without
 * braces or kind, supply the transaction messages, and tests also extend them with members of
 * their own. The checks receive the base class and reach the concrete one through a cast that
 * throws on a mismatch, so whoever calls a check has to expect an exception as well as test
 * failures. The table is built at the first call and shared from then on.
 */
#include "server/tests/notification_samples.hh"

#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace server {
namespace testing {

namespace {

const char device[] = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// A caller puts an opening brace and the kind in front and closes the object itself, and may add
// members before the closing brace. A trailing comma here would break both uses.
const std::string peer_fields =
    R"("id":"t1","sender_id":"u1","text_1":"Ada","sender_device_id":")" + std::string(device) +
    R"(","recipient_id":"u2","text_2":"Bob",
        "recipient_device_id":"00000000-0000-0000-0000-000000000000","text_3":"",
        "text_4":"note","files":["a.txt"],"number_1":12,"number_2":-3,
        "real_1":0.5,"real_2":1.25,"flag_1":true,"status":7)";
// An entry of files is a pair of name and size, unlike the plain names in the peer fields.
const std::string link_fields =
    R"("link_id":"l1","count_a":4,"real_1":0.0,"files":[["a",1]],"text_a":"a","text_b":"b",
        "real_2":2.5,"text_c":"https://l/1","sender_device_id":")" +
    std::string(device) + R"(","sender_id":"u1","text_d":"d","status":1)";

// A mismatch has to throw, because the function returns a reference and has no object of type T to
// give back. An EXPECT would only note the failure and carry on.
template <class T>
const T& as(const Notification& notification) {
  const T* typed = dynamic_cast<const T*>(&notification);
  if (typed == nullptr) throw std::logic_error("notification of another class");
  return *typed;
}

}  // namespace

// The header's extern declaration gives these constants external linkage; a const at namespace
// scope would otherwise be private to this source. They are ready for test bodies, but
// initialisers of globals in other sources can't count on that.
const std::string sample_peer_fields = peer_fields;
const std::string sample_link_fields = link_fields;

const std::vector<NotificationSample>& notification_samples() {
  // Built at the first call, when the field lists above are already initialised if the caller is a
  // test body. In the third row the kind 4294967302 is 2^32 + 6, and its low 32 bits give 6, a
  // link transaction.
  static const std::vector<NotificationSample> samples = {
      {"link transaction", "{\"kind\":6," + sample_link_fields + "}",
       NotificationType::link_transaction,
       [](const Notification& n) {
         const auto& link = as<LinkTransactionNotification>(n);
         EXPECT_EQ(link.id, "l1");
         EXPECT_EQ(link.count_a, 4u);
         EXPECT_EQ(link.status, 1);
       }},
      {"peer transaction", "{\"kind\":7," + sample_peer_fields + "}",
       NotificationType::peer_transaction,
       [](const Notification& n) {
         const auto& peer = as<PeerTransactionNotification>(n);
         EXPECT_EQ(peer.id, "t1");
         EXPECT_EQ(peer.recipient_id, "u2");
         EXPECT_EQ(peer.files.size(), 1u);
       }},
      {"kind beyond 32 bits keeps its low bits", "{\"kind\":4294967302," + sample_link_fields + "}",
       NotificationType::link_transaction,
       [](const Notification& n) { as<LinkTransactionNotification>(n); }},
      {"user status",
       std::string(R"({"kind":8,"user_id":"u2","status":true,"device_id":")") + device +
           R"(","device_status":false})",
       NotificationType::user_status,
       [](const Notification& n) {
         const auto& status = as<UserStatusNotification>(n);
         EXPECT_EQ(status.user_id, "u2");
         EXPECT_TRUE(status.status);
         EXPECT_FALSE(status.device_status);
         EXPECT_EQ(status.device_id, vimo::UUID(std::string(device)));
         std::ostringstream printed;
         printed << n;
         // The user's status is true and the device's false, so the printed "offline" follows the
         // device.
         EXPECT_EQ(printed.str(), std::string("user u2 is offline on device ") + device);
       }},
      {"user update with detail", R"({"kind":9,"user_id":"u3","detail":"new name"})",
       NotificationType::user_update,
       [](const Notification& n) {
         const auto& update = as<UserUpdateNotification>(n);
         EXPECT_EQ(update.user_id, "u3");
         // Must stop here when the detail is absent, since the next line dereferences it.
         ASSERT_TRUE(update.detail);
         EXPECT_EQ(*update.detail, "new name");
       }},
      {"user update without detail", R"({"kind":9,"user_id":"u3"})", NotificationType::user_update,
       [](const Notification& n) { EXPECT_FALSE(as<UserUpdateNotification>(n).detail); }},
      {"user change", R"({"kind":10,"user_id":"u4"})", NotificationType::user_change,
       [](const Notification& n) { EXPECT_EQ(as<UserChangeNotification>(n).user_id, "u4"); }},
      {"peer endpoints",
       R"({"kind":11,"transaction_id":"t9","status":true,"endpoints":{
           "first_endpoints":[{"address":"10.0.0.1","port":4000},{"address":"::1","port":4294967297}],
           "second_endpoints":[{"address":"192.0.2.1","port":5000}]}})",
       NotificationType::peer_endpoints,
       [](const Notification& n) {
         const auto& endpoints = as<PeerEndpointsNotification>(n);
         EXPECT_EQ(endpoints.transaction_id, "t9");
         // The second port is sent as 4294967297, which is 2^32 + 1, and keeps its low 32 bits: 1.
         EXPECT_EQ(endpoints.first_endpoints,
                   (std::vector<PeerEndpointAddress>{{"10.0.0.1", 4000}, {"::1", 1}}));
         EXPECT_EQ(endpoints.second_endpoints,
                   (std::vector<PeerEndpointAddress>{{"192.0.2.1", 5000}}));
       }},
      {"peer endpoints switched off", R"({"kind":11,"transaction_id":"t9","status":false})",
       NotificationType::peer_endpoints,
       [](const Notification& n) {
         // With status false the endpoints member may be missing, and both lists come out empty.
         // With status true an incomplete endpoints object makes the message malformed.
         const auto& endpoints = as<PeerEndpointsNotification>(n);
         EXPECT_TRUE(endpoints.first_endpoints.empty());
         EXPECT_TRUE(endpoints.second_endpoints.empty());
       }},
      {"reconnect ignores further members", R"({"kind":12,"user_id":5})",
       NotificationType::reconnect, [](const Notification& n) { as<ReconnectNotification>(n); }},
      {"user event", R"({"kind":13,"user_id":"u5"})", NotificationType::user_event,
       [](const Notification& n) { EXPECT_EQ(as<UserEventNotification>(n).user_id, "u5"); }},
      {"object", R"({"kind":14,"anything":[1,2]})", NotificationType::object,
       [](const Notification& n) {
         const auto& object = as<ObjectNotification>(n).object;
         // The two members are "anything" and the kind itself, which is not removed from the
         // object.
         EXPECT_EQ(object.size(), 2u);
         EXPECT_EQ(object.count("anything"), 1u);
       }},
      {"transaction status", R"({"kind":41,"transaction_id":"t2","flag":true})",
       NotificationType::transaction_status,
       [](const Notification& n) {
         const auto& status = as<TransactionStatusNotification>(n);
         EXPECT_EQ(status.transaction_id, "t2");
         EXPECT_TRUE(status.flag);
       }},
      {"payload", R"({"kind":42,"x":"y"})", NotificationType::payload,
       [](const Notification& n) {
         const auto& payload = as<PayloadNotification>(n).payload;
         // The pointer form of any_cast gives null for another type instead of throwing, so the
         // ASSERT can report it.
         const auto* object = boost::any_cast<vimo::json::Object>(&payload);
         ASSERT_NE(object, nullptr);
         EXPECT_EQ(boost::any_cast<std::string>(object->at("x")), "y");
       }},
      {"pong", "{\"kind\":208}\n", NotificationType::pong,
       [](const Notification& n) {
         // A pong has no class of its own. typeid looks at the dynamic type here, whereas a cast
         // to the base would also accept a derived class.
         EXPECT_EQ(typeid(n), typeid(Notification));
         std::ostringstream printed;
         printed << n;
         EXPECT_EQ(printed.str(), "pong");
       }},
      {"text", R"({"kind":217,"value":"hello"})", NotificationType::text,
       [](const Notification& n) { EXPECT_EQ(as<TextNotification>(n).value, "hello"); }},
      {"code and message", R"({"kind":-666,"code":-12,"message":"go away"})",
       NotificationType::code_message,
       [](const Notification& n) {
         const auto& refusal = as<CodeMessageNotification>(n);
         EXPECT_EQ(refusal.code, -12);
         EXPECT_EQ(refusal.message, "go away");
       }},
  };
  return samples;
}

}  // namespace testing
}  // namespace server
