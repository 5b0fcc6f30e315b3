// Every kind of notification message decoded to its class, and the
// messages that are no notification.

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/notifications/notification_decoder.hh"
#include "server/tests/notification_samples.hh"
#include "vimo/json/json.hh"
#include "vimo/json/serializer_in.hh"
#include "vimo/json/serializer_out.hh"
#include "vimo/serialization/limits.hh"

using namespace server;
using server::testing::notification_samples;
using server::testing::NotificationSample;
using server::testing::sample_link_fields;
using server::testing::sample_peer_fields;

namespace {

// Runs the shared samples, so a kind added to that list is covered here without a change to this
// test.
TEST(NotificationDecoder, DecodesEveryKindToItsClass) {
  for (const NotificationSample& kind : notification_samples()) {
    SCOPED_TRACE(kind.name);
    std::unique_ptr<Notification> notification;
    ASSERT_NO_THROW(notification = decode_notification(kind.text));
    ASSERT_TRUE(notification);
    EXPECT_EQ(notification->type, kind.type);
    // A check throws std::logic_error when the object is of another class. Catching it here
    // reports that sample as failed and lets the loop go on to the next.
    EXPECT_NO_THROW(kind.check(*notification));
  }
}

TEST(NotificationDecoder, RejectsMessagesThatAreNoNotification) {
  // A kind has to be written as an integer: "208" and 208.0 are refused although 208 itself is a
  // pong. In the last row the shared fields already hold a good status of 7; the second status, a
  // text, replaces it and spoils the record.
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

// The record as the JSON writer writes it back.
template <class Record>
std::string written(Record& record) {
  // The inner block ends the writer's life before the text is taken, so that anything it still
  // writes on destruction is included. The record can't be const, because the same serialize()
  // serves for reading and writing.
  std::ostringstream out;
  {
    vimo::serialization::json::SerializerOut writer(out, false);
    record.serialize(writer);
  }
  return out.str();
}

// The decoder reads a message's text without a value tree: a record must
// come out as the tree serializer reads it from the same text.
TEST(NotificationDecoder, ReadsRecordsAsTheTreeReaderDoes) {
  // Left without its closing brace so that rows can append members. An appended member repeats one
  // that the shared fields may already hold, and the last one counts: text_4 is "note" there, then
  // "first", and comes out as "last".
  const std::string peer = "{\"kind\":7," + sample_peer_fields;
  // Odd but legal input: 1e-400 is too small for a double and is still accepted,
  // 18446744073709551615 is 2^64-1 and fits only because the field is a real, and text after the
  // first complete object is ignored.
  const std::vector<std::pair<const char*, std::string>> messages = {
      {"as sent", peer + "}"},
      {"repeated member keeps the last", peer + R"(,"text_4":"first","text_4":"last"})"},
      {"escapes and non-ASCII text", peer + R"(,"text_2":"B\u00f6b \"\\\/\n\ud83d\ude00 Ã©tÃ©"})"},
      {"whole number in a real field", peer + R"(,"real_1":3})"},
      {"numbers at their edges",
       peer + R"(,"real_1":-0.0,"real_2":1e-400,"number_1":-9223372036854775808,"number_2":0})"},
      {"number above the signed range in a real field",
       peer + R"(,"real_2":18446744073709551615})"},
      {"escaped zero byte", peer + R"(,"text_3":"a\u0000b"})"},
      {"tolerated member of the wrong type", peer + R"(,"flag_2":"yes","has_extra":1})"},
      {"nested record and white space",
       peer +
           R"( , "peer_endpoint" : { "user_id" : "u9" , "device_id" : "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0" } , "files" : [ "x" , "y" ] })"},
      {"text after the object", peer + "}\n{\"kind\":10}"},
  };
  for (const auto& message : messages) {
    SCOPED_TRACE(message.first);
    std::unique_ptr<Notification> notification;
    ASSERT_NO_THROW(notification = decode_notification(message.second));
    auto& decoded = dynamic_cast<PeerTransactionNotification&>(*notification);
    // The same text goes through the value tree, giving the record that the decoder's result is
    // measured against.
    std::istringstream text(message.second);
    vimo::serialization::json::SerializerIn tree(vimo::json::read(text), false);
    PeerTransaction expected(tree);
    // Comparing the written forms covers the members that serialize() lists without naming them
    // here. The cast picks the record part of the notification, so that both sides are written as
    // the same type.
    EXPECT_EQ(written(static_cast<PeerTransaction&>(decoded)), written(expected));
  }
}

// Texts on which the decoder's reader and the tree reader once disagreed:
// the decoder must keep the very object the tree reader reads.
TEST(NotificationDecoder, KeepsTheObjectTheTreeReaderReads) {
  // Numbers too small for a double are accepted, whereas too large ones are refused in the next
  // test. The least double is about 4.94e-324: 5e-324 rounds to it, while 2e-324 is less than half
  // of it and rounds to zero.
  const std::vector<std::pair<const char*, std::string>> values = {
      {"below a long double's range", "1e-" + std::string(40, '7')},
      {"negative, below a long double's range", "-1e-" + std::string(40, '7')},
      {"below the range with a fraction", "0.000012e-99999"},
      {"many digits, small", "123456789e-99999999999999999999"},
      {"many zeros, small", "0." + std::string(400, '0') + "1"},
      {"smaller than the least double", "2e-324"},
      {"the least double", "5e-324"},
  };
  std::vector<std::pair<const char*, std::string>> texts;
  for (const auto& value : values)
    texts.emplace_back(value.first, R"({"kind":14,"x":)" + value.second + "}");
  // A byte order mark is skipped only as the very first bytes; the next test refuses it after
  // white space, cut in half or doubled.
  texts.emplace_back("a byte order mark before the object", "\xEF\xBB\xBF{\"kind\":14,\"x\":1}");
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    std::unique_ptr<Notification> notification;
    ASSERT_NO_THROW(notification = decode_notification(text));
    std::istringstream in(text);
    // The kind member stays part of the object, so both sides contain it.
    EXPECT_EQ(vimo::json::write_string(dynamic_cast<ObjectNotification&>(*notification).object),
              vimo::json::write_string(vimo::json::read(in)));
  }
}

TEST(NotificationDecoder, RejectsTextThatIsNoJsonOrOutOfRange) {
  // The array starts with one 0 and the loop adds json_elements more, so it alone holds one value
  // more than the limit.
  std::string values_past_the_limit = "{\"kind\":14,\"x\":[0";
  for (std::size_t i = 0; i < vimo::serialization::limits::json_elements; ++i)
    values_past_the_limit += ",0";
  values_past_the_limit += "]}";
  // Range is checked here rather than wrapped: the code 4294967296 is 2^32, one more than 32 bits
  // can hold, and is refused. A small mantissa doesn't save a number either: 0.001e99999 is still
  // far past a double.
  const std::vector<std::pair<const char*, std::string>> messages = {
      {"more values than a document may hold", values_past_the_limit},
      {"string that is not UTF-8", "{\"kind\":217,\"value\":\"\xff\xfe\"}"},
      {"control character in a string", "{\"kind\":217,\"value\":\"a\x01\"}"},
      {"nesting past the limit",
       "{\"kind\":14,\"x\":" + std::string(600, '[') + std::string(600, ']') + "}"},
      {"number out of a field's range", R"({"kind":-666,"code":4294967296,"message":"m"})"},
      {"trailing comma", R"({"kind":10,"user_id":"u",})"},
      {"lone surrogate", R"({"kind":217,"value":"\ud800"})"},
      {"unknown escape", R"({"kind":217,"value":"\x41"})"},
      {"number past a double", R"({"kind":14,"x":1e400})"},
      {"number far past a double", "{\"kind\":14,\"x\":1e" + std::string(40, '7') + "}"},
      {"number past a double, written small", R"({"kind":14,"x":0.001e99999})"},
      {"leading zero", R"({"kind":14,"x":01})"},
      {"misspelt literal", R"({"kind":14,"x":tru})"},
      {"missing colon", R"({"kind" 14})"},
      {"a byte order mark after white space", " \xEF\xBB\xBF{\"kind\":14}"},
      {"half a byte order mark", "\xEF\xBB{\"kind\":14}"},
      {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF{\"kind\":14}"},
  };
  for (const auto& message : messages) {
    SCOPED_TRACE(message.first);
    EXPECT_THROW(decode_notification(message.second), MalformedNotificationError);
  }
}

// The decoder returns no object for this kind but throws, and with the refusal class rather than
// the malformed one. An exception of another class would escape the catch and fail the test.
TEST(NotificationDecoder, TerminateIsARefusalAndLeavesTheProcessRunning) {
  try {
    decode_notification(R"({"kind":666})");
    FAIL() << "terminate decoded";
  } catch (const NotificationRefusedError& error) {
    EXPECT_NE(std::string(error.what()).find("ended"), std::string::npos);
  }
}

TEST(NotificationDecoder, DeletesEveryClassThroughTheBase) {
  // Both objects are held as Notification, so destroying them correctly depends on its destructor
  // being virtual. One carries a record as a second base, the other a payload in a boost::any.
  std::unique_ptr<Notification> link =
      decode_notification("{\"kind\":6," + sample_link_fields + "}");
  std::unique_ptr<Notification> payload = decode_notification(R"({"kind":42,"x":"y"})");
  link.reset();  // ASan reports leaks of the record part or the holder
  payload.reset();
}

}  // namespace
