/*
 * Writes values through SerializerOut and compares the complete text. The serializer collects the
 * members first and writes them in key order, with a final newline, when finish() is called or its
 * life ends normally. Most tests therefore go through document(), which ends the serializer before
 * it takes the text. The others hold the stream themselves, to look at it before the end, after an
 * exception or after misuse.
 */
#include "vimo/json/serializer_out.hh"

#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "vimo/bytes/buffer.hh"
#include "vimo/core/assert.hh"
#include "vimo/json/serializer_in.hh"

namespace {

using vimo::serialization::json::SerializerOut;
namespace ser = vimo::serialization;

// Names `b` before `a` on purpose: the expected texts have "a" first, which shows that order comes
// from the keys and not from the calls.
struct Ab {
  std::int32_t a = 1;
  std::string b = "x";
  void serialize(ser::Serializer& s) {
    s.serialize("b", b);
    s.serialize("a", a);
  }
};

struct Options {
  boost::optional<std::string> first;
  boost::optional<std::int32_t> second;
  void serialize(ser::Serializer& s) {
    s.serialize("first", first);
    s.serialize("second", second);
  }
};

template <class Fill>
std::string document(Fill fill) {
  std::ostringstream out;
  {
    // The inner scope matters: the destructor does the writing, so taking out.str() while the
    // serializer lives would give an empty string.
    SerializerOut serializer(out, false);
    fill(serializer);
  }
  return out.str();
}

TEST(JsonSerializerOut, RecordMembersInKeyOrderWithTerminator) {
  Ab record;
  EXPECT_EQ(document([&](SerializerOut& s) { s.serialize("r", record); }),
            "{\"r\":{\"a\":1,\"b\":\"x\"}}\n");
  // Called on the record itself, the fields become members of the root object, with no "r" around
  // them.
  EXPECT_EQ(document([&](SerializerOut& s) { record.serialize(s); }), "{\"a\":1,\"b\":\"x\"}\n");
}

TEST(JsonSerializerOut, NothingReachesTheStreamBeforeTheEnd) {
  std::ostringstream out;
  SerializerOut serializer(out, false);
  std::int32_t n = 3;
  serializer.serialize("n", n);
  EXPECT_EQ(out.str(), "");
  serializer.finish();
  EXPECT_EQ(out.str(), "{\"n\":3}\n");
  // A second finish() must add nothing, or the stream would hold two documents.
  serializer.finish();
  EXPECT_EQ(out.str(), "{\"n\":3}\n");
}

// The fields are given out of key order and come back sorted, so "i64" precedes "i8". Eight-bit
// integers are written as numbers, bytes as base64 (the single byte 1 is "AQ=="), and times with
// six fractional digits and a Z.
TEST(JsonSerializerOut, Primitives) {
  std::int8_t i8 = -1;
  std::uint8_t u8 = 255;
  std::uint64_t u64 = std::numeric_limits<std::uint64_t>::max();
  std::int64_t i64 = std::numeric_limits<std::int64_t>::min();
  bool flag = true;
  double real = 0.25;
  vimo::Buffer one("\x01", 1), none;
  boost::posix_time::ptime time(boost::gregorian::date(2014, 3, 4),
                                boost::posix_time::time_duration(5, 6, 7));
  EXPECT_EQ(document([&](SerializerOut& s) {
              s.serialize("i8", i8);
              s.serialize("u8", u8);
              s.serialize("u64", u64);
              s.serialize("i64", i64);
              s.serialize("flag", flag);
              s.serialize("real", real);
              s.serialize("one", one);
              s.serialize("none", none);
              s.serialize("time", time);
            }),
            "{\"flag\":true,\"i64\":-9223372036854775808,\"i8\":-1,\"none\":\"\",\"one\":\"AQ==\","
            "\"real\":0.25,\"time\":\"2014-03-04T05:06:07.000000Z\",\"u64\":18446744073709551615,"
            "\"u8\":255}\n");
}

TEST(JsonSerializerOut, BareValueAtTheRoot) {
  std::string text = "alone";
  // serialize_value makes the string the whole document; no object is put around it.
  EXPECT_EQ(document([&](SerializerOut& s) { s.serialize_value("", text); }), "\"alone\"\n");
}

TEST(JsonSerializerOut, AbsentOptionsLeaveNoMember) {
  Options options;
  options.second = 5;
  EXPECT_EQ(document([&](SerializerOut& s) { s.serialize("o", options); }),
            "{\"o\":{\"second\":5}}\n");
  // A record whose fields are all absent is an empty object, also at the
  // root and in a collection.
  Options empty;
  EXPECT_EQ(document([&](SerializerOut& s) { s.serialize("o", empty); }), "{\"o\":{}}\n");
  EXPECT_EQ(document([&](SerializerOut& s) { empty.serialize(s); }), "{}\n");
  std::vector<Options> list(2);
  EXPECT_EQ(document([&](SerializerOut& s) { s.serialize("l", list); }), "{\"l\":[{},{}]}\n");
  // With no call at all the root is still an empty object, so the output stays valid JSON.
  EXPECT_EQ(document([](SerializerOut&) {}), "{}\n");
}

TEST(JsonSerializerOut, Collections) {
  std::vector<std::string> three{"a", "b", "c"}, none;
  EXPECT_EQ(document([&](SerializerOut& s) {
              s.serialize("three", three);
              s.serialize("none", none);
            }),
            "{\"none\":[],\"three\":[\"a\",\"b\",\"c\"]}\n");
}

TEST(JsonSerializerOut, InvalidUtf8IsRefusedAtItsField) {
  // 0xC3 opens a two-byte UTF-8 sequence, but "(" is no continuation byte.
  std::string bad = "\xc3(";
  std::ostringstream out;
  {
    SerializerOut s(out, false);
    EXPECT_THROW(s.serialize("t", bad), ser::InvalidValueError);
  }
  // The exception was caught while the serializer was alive, so its destructor still writes. The
  // key stays, with an empty object in place of the refused string.
  EXPECT_EQ(out.str(), "{\"t\":{}}\n");
}

TEST(JsonSerializerOut, InterruptedWritingWritesNothing) {
  std::ostringstream out;
  try {
    SerializerOut s(out, false);
    std::int32_t n = 1;
    s.serialize("n", n);
    // Here the exception leaves the serializer's scope, and a destructor run by unwinding discards
    // the collected members instead of writing half a document.
    throw std::runtime_error("stop");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(out.str(), "");
}

TEST(JsonSerializerOut, MisuseIsAnAssertion) {
  std::ostringstream out;
  SerializerOut s(out, false);
  std::int32_t n = 1;
  s.serialize("n", n);
  // The repeated key is refused without harm to the first value: the document below still has
  // "n":1.
  EXPECT_THROW(s.serialize("n", n), vimo::AssertError);
  // The version key may come twice; the first value stays.
  vimo::Version first(1, 2, 3), second(4, 5, 6);
  s.serialize(ser::version_key, first);
  s.serialize(ser::version_key, second);
  s.finish();
  EXPECT_EQ(out.str(), "{\"_version\":{\"major\":1,\"minor\":2,\"third\":3},\"n\":1}\n");
}

TEST(JsonSerializerOut, Uint64MaxRoundTrips) {
  // 2^64-1 lies beyond int64, so this checks that both directions keep the full unsigned range.
  std::uint64_t big = std::numeric_limits<std::uint64_t>::max(), read = 0;
  std::istringstream in(document([&](SerializerOut& s) { s.serialize("v", big); }));
  ser::json::SerializerIn reader(in, false);
  reader.serialize("v", read);
  EXPECT_EQ(read, big);
}

}  // namespace
