/*
 * Reads small JSON texts through SerializerIn and checks the value or the error that comes back.
 * The table test sends each text through outcome(), which turns a value and an exception alike
 * into one string, so successes and failures are compared in the same way. The later tests drive
 * the serializer directly: records, partial reading, optionals, byte views of fixed size and a
 * tree parsed beforehand. Records name their fields through serialize(), and the reader finds each
 * one by key in the current object.
 */
#include "vimo/json/serializer_in.hh"

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/optional/optional_io.hpp>

#include "vimo/bytes/buffer.hh"
#include "vimo/json/json.hh"

namespace {

using vimo::serialization::json::SerializerIn;
namespace ser = vimo::serialization;

template <class T>
std::string show(const T& value) {
  std::ostringstream out;
  // A stream prints the 8-bit integer types as characters, so 65 would come out as "A"; the cast
  // to int makes it "65".
  if constexpr (std::is_same<T, std::int8_t>::value || std::is_same<T, std::uint8_t>::value)
    out << int(value);
  else if constexpr (std::is_same<T, bool>::value)
    out << (value ? "true" : "false");
  else if constexpr (std::is_same<T, vimo::Buffer>::value)
    out << "bytes:" << value.string();
  else
    out << value;
  return out.str();
}

/// A short name of the tree's value kinds, for the table.
std::string kind(const std::type_info& type) {
  if (type == typeid(std::int64_t)) return "int64";
  if (type == typeid(double)) return "double";
  if (type == typeid(std::string)) return "string";
  if (type == typeid(bool)) return "bool";
  if (type == typeid(vimo::json::Null)) return "null";
  if (type == typeid(vimo::json::Array)) return "array";
  if (type == typeid(vimo::json::Object)) return "object";
  // An empty boost::any reports typeid(void), so this name stands for a tree that holds nothing.
  if (type == typeid(void)) return "void";
  return ser::type_name(type);
}

/// What reading the field "v" of `text` into a T gives: the value, or the
/// error class with its details.
template <class T>
std::string outcome(const std::string& text) {
  // Handlers are tried from top to bottom, so the general ser::Error stands last; placed first, it
  // would catch every class derived from it and lose the details.
  try {
    std::istringstream stream(text);
    // Built inside the try, so a malformed or empty text gives a result string whether the
    // constructor or the read throws.
    SerializerIn in(stream, false);
    T value{};
    in.serialize("v", value);
    return show(value);
  } catch (const ser::RangeError& e) {
    // The width comes from the error, not from T: 300 read as uint8_t gives "range 8 over", but
    // 18446744073709551615, which exceeds int64, gives "range 64 over".
    return "range " + std::to_string(e.bits()) + (e.above() ? " over" : " under");
  } catch (const ser::TypeError& e) {
    // Requested kind first, held kind second. Reading 2.5 into an int32_t gives "type
    // int64/double", because narrow integers also ask the tree for an int64.
    return "type " + kind(e.requested()) + "/" + kind(e.held());
  } catch (const ser::MissingKeyError& e) {
    return "missing " + e.key();
  } catch (const ser::InvalidValueError& e) {
    return "invalid";
  } catch (const ser::Error& e) {
    return std::string("error") + (e.inner() ? " with cause" : "");
  }
}

// One row of the table. `read` holds an instantiation of outcome(), which lets rows with different
// target types share one array.
struct Case {
  std::string text;
  std::function<std::string(const std::string&)> read;
  std::string expected;
};

// An integer is accepted for a double, but a double is refused for an integer, and nothing is
// converted between strings, booleans and numbers. Base64 must come in whole groups of four with
// padding only at the end, so "AQ==" is one byte and "AQ=" is invalid. A time offset is subtracted
// to reach UTC: 05:06:07+0530 becomes 23:36:07 on the day before, and -0100 becomes 06:06:07. A
// time without a zone is read as it stands, and offset minutes of 60 are invalid.
TEST(JsonSerializerIn, ValuesAndErrorsByTargetType) {
  const Case cases[] = {
      {R"({"v":-5})", outcome<std::int64_t>, "-5"},
      {R"({"v":9223372036854775807})", outcome<std::int64_t>, "9223372036854775807"},
      {R"({"v":9223372036854775808})", outcome<std::int64_t>, "range 64 over"},
      {R"({"v":18446744073709551615})", outcome<std::uint64_t>, "18446744073709551615"},
      {R"({"v":-1})", outcome<std::uint64_t>, "range 64 under"},
      {R"({"v":2147483647})", outcome<std::int32_t>, "2147483647"},
      {R"({"v":2147483648})", outcome<std::int32_t>, "range 32 over"},
      {R"({"v":-2147483649})", outcome<std::int32_t>, "range 32 under"},
      {R"({"v":4294967295})", outcome<std::uint32_t>, "4294967295"},
      {R"({"v":4294967296})", outcome<std::uint32_t>, "range 32 over"},
      {R"({"v":-1})", outcome<std::uint32_t>, "range 32 under"},
      {R"({"v":-128})", outcome<std::int8_t>, "-128"},
      {R"({"v":128})", outcome<std::int8_t>, "range 8 over"},
      {R"({"v":-129})", outcome<std::int8_t>, "range 8 under"},
      {R"({"v":255})", outcome<std::uint8_t>, "255"},
      {R"({"v":300})", outcome<std::uint8_t>, "range 8 over"},
      {R"({"v":-1})", outcome<std::uint8_t>, "range 8 under"},
      {R"({"v":18446744073709551615})", outcome<std::uint8_t>, "range 64 over"},
      {R"({"v":2})", outcome<double>, "2"},
      {R"({"v":2.5})", outcome<double>, "2.5"},
      {R"({"v":2.5})", outcome<std::int32_t>, "type int64/double"},
      {R"({"v":"2"})", outcome<std::int64_t>, "type int64/string"},
      {R"({"v":true})", outcome<std::string>, "type string/bool"},
      {R"({"v":"yes"})", outcome<bool>, "type bool/string"},
      {R"({"v":null})", outcome<bool>, "type bool/null"},
      {R"({"v":[1]})", outcome<double>, "type double/array"},
      {R"({"v":false})", outcome<bool>, "false"},
      {R"({"v":"t\u00e9"})", outcome<std::string>, "t\xc3\xa9"},
      {R"({"v":"AQID"})", outcome<vimo::Buffer>, "bytes:\x01\x02\x03"},
      {R"({"v":""})", outcome<vimo::Buffer>, "bytes:"},
      {R"({"v":"AQ=="})", outcome<vimo::Buffer>, "bytes:\x01"},
      {R"({"v":"AQ="})", outcome<vimo::Buffer>, "invalid"},
      {R"({"v":"A*=="})", outcome<vimo::Buffer>, "invalid"},
      {R"({"v":"=AAA"})", outcome<vimo::Buffer>, "invalid"},
      {R"({"w":1})", outcome<std::int32_t>, "missing v"},
      {R"([1])", outcome<std::int32_t>, "type object/array"},
      {R"({"v":1)", outcome<std::int32_t>, "error with cause"},
      {"", outcome<std::int32_t>, "error with cause"},
      {" \n ", outcome<std::int32_t>, "error with cause"},
      {R"({"v":"2014-03-04T05:06:07Z"})", outcome<boost::posix_time::ptime>,
       "2014-Mar-04 05:06:07"},
      {R"({"v":"2014-03-04T05:06:07"})", outcome<boost::posix_time::ptime>, "2014-Mar-04 05:06:07"},
      {R"({"v":"2014-03-04T05:06:07.250000Z"})", outcome<boost::posix_time::ptime>,
       "2014-Mar-04 05:06:07.250000"},
      {R"({"v":"2014-03-04T05:06:07+0530"})", outcome<boost::posix_time::ptime>,
       "2014-Mar-03 23:36:07"},
      {R"({"v":"2014-03-04T05:06:07-0100"})", outcome<boost::posix_time::ptime>,
       "2014-Mar-04 06:06:07"},
      {R"({"v":"2014-03-04T05:06:07+0560"})", outcome<boost::posix_time::ptime>, "invalid"},
      {R"({"v":"2014-03-04T05:06:07+05300"})", outcome<boost::posix_time::ptime>, "invalid"},
      {R"({"v":"2014-03-04T05:06:07+05a0"})", outcome<boost::posix_time::ptime>, "invalid"},
      {R"({"v":"2014-03-04T05:06:07 UTC"})", outcome<boost::posix_time::ptime>, "invalid"},
      {R"({"v":"2014-03-04T05:06:07Z\nZ"})", outcome<boost::posix_time::ptime>, "invalid"},
      {R"({"v":"yesterday"})", outcome<boost::posix_time::ptime>, "invalid"},
      {R"({"v":"2014-13-04T05:06:07Z"})", outcome<boost::posix_time::ptime>, "invalid"},
      {R"({"v":""})", outcome<boost::posix_time::ptime>, "invalid"},
  };
  // The text is added to the message because a failure in this loop would otherwise not show which
  // row it came from.
  for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.expected) << c.text;
}

// The defaults differ from the values in the texts below, so a field that was left alone can be
// told from one that was read. `a` is asked for before `b`, which decides which missing key is met
// first.
struct Pair {
  std::int32_t a = -1;
  std::string b = "old";
  void serialize(ser::Serializer& s) {
    s.serialize("a", a);
    s.serialize("b", b);
  }
};

TEST(JsonSerializerIn, RecordInAnyMemberOrder) {
  // The same record with its members swapped; a reader that relied on position would fail on the
  // second text.
  for (const char* text : {R"({"r":{"a":1,"b":"x"}})", R"({"r":{"b":"x","a":1}})"}) {
    std::istringstream stream(text);
    SerializerIn in(stream, false);
    Pair record;
    in.serialize("r", record);
    EXPECT_EQ(record.a, 1);
    EXPECT_EQ(record.b, "x");
  }
}

TEST(JsonSerializerIn, PartialReadingKeepsMissingFields) {
  std::istringstream strict_stream(R"({"b":"x"})");
  SerializerIn strict(strict_stream, false);
  Pair record;
  // Throws at `a`, before `b` is reached, so the record still has its defaults when the partial
  // read below uses it again.
  EXPECT_THROW(record.serialize(strict), ser::MissingKeyError);

  std::istringstream stream(R"({"b":"x"})");
  SerializerIn in(stream, false);
  // Must be set before the fields are read; without it the missing "a" would throw as it did
  // above.
  in.partial = true;
  record.serialize(in);
  EXPECT_EQ(record.a, -1);
  EXPECT_EQ(record.b, "x");

  // A record whose fields are all missing keeps every value.
  std::istringstream empty_stream("{}");
  SerializerIn empty(empty_stream, false);
  empty.partial = true;
  Pair untouched;
  untouched.serialize(empty);
  EXPECT_EQ(untouched.a, -1);
  EXPECT_EQ(untouched.b, "old");
}

TEST(JsonSerializerIn, Optionals) {
  std::istringstream stream(R"({"present":4})");
  SerializerIn in(stream, false);
  // `absent` starts at 9 rather than empty, to show that a missing key leaves an optional as it
  // was instead of clearing it. Neither read needs `partial`.
  boost::optional<std::int32_t> present, absent = 9;
  in.serialize("present", present);
  in.serialize("absent", absent);
  EXPECT_EQ(present, 4);
  EXPECT_EQ(absent, 9);

  // null is a value: the optional's read finds the wrong type.
  std::istringstream null_stream(R"({"o":null})");
  SerializerIn null_in(null_stream, false);
  boost::optional<std::int32_t> held;
  EXPECT_THROW(null_in.serialize("o", held), ser::TypeError);
  EXPECT_FALSE(held);
}

TEST(JsonSerializerIn, ByteViewOfFixedSize) {
  // "v" decodes to the 16 bytes 0 to 15; "w" stops at 14 and so has only 15.
  std::istringstream stream(R"({"v":"AAECAwQFBgcICQoLDA0ODw==","w":"AAECAwQFBgcICQoLDA0O"})");
  SerializerIn in(stream, false);
  vimo::Byte bytes[16] = {};
  // The view has a fixed size and the decoded bytes land in the array behind it, so the data must
  // fill it exactly: 15 bytes for a view of 16 are refused.
  vimo::WeakBuffer view(bytes, 16);
  in.serialize("v", view);
  EXPECT_EQ(bytes[15], 15);
  vimo::Byte other[16] = {};
  vimo::WeakBuffer short_view(other, 16);
  EXPECT_THROW(in.serialize("w", short_view), ser::InvalidValueError);
  EXPECT_EQ(other[0], 0);
}

TEST(JsonSerializerIn, TakesOverAParsedTree) {
  std::istringstream stream(R"({"a":7,"b":"y"})");
  boost::any tree = vimo::json::read(stream);
  SerializerIn in(std::move(tree), false);
  // The tree was moved, not copied, so the caller's boost::any is left empty.
  EXPECT_TRUE(tree.empty());
  Pair record;
  record.serialize(in);
  EXPECT_EQ(record.a, 7);
  // No stream was involved in building this serializer, so there is none to return.
  EXPECT_EQ(in.input(), nullptr);
}

}  // namespace
