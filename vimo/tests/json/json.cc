/*
 * Checks reading JSON into a tree of boost::any and writing such a tree back. Reading is tested
 * for the exact C++ type of each value, the refusal of malformed text, the limits on size, and the
 * state of the stream afterwards. Writing is tested for sorted keys, escapes, exact numbers, and
 * the rule that a bad tree is refused before any output. Many tests go through read_text and
 * written, which wrap the two directions for strings.
 */
#include "vimo/json/json.hh"

#include <cstdint>
#include <limits>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"

namespace {

using vimo::json::Array;
using vimo::json::Null;
using vimo::json::Object;

// The second argument decides what becomes of integers above the signed 64-bit range: same_bits
// stores them as a signed integer with the same bits, keep as std::uint64_t.
boost::any read_text(const std::string& text,
                     vimo::json::Unsigned big = vimo::json::Unsigned::same_bits) {
  std::istringstream in(text);
  return vimo::json::read(in, big);
}

std::string written(const boost::any& tree) { return vimo::json::write_string(tree); }

TEST(JsonRead, ScalarKinds) {
  boost::any tree = read_text(R"([1, 2.5, "x", true, null, -7, 1e3])");
  // any_cast asks for the exact type and throws on any other. So 1 must be held as std::int64_t,
  // and 1e3, though whole, as double.
  const Array& array = boost::any_cast<const Array&>(tree);
  ASSERT_EQ(array.size(), 7u);
  EXPECT_EQ(boost::any_cast<std::int64_t>(array[0]), 1);
  EXPECT_EQ(boost::any_cast<double>(array[1]), 2.5);
  EXPECT_EQ(boost::any_cast<std::string>(array[2]), "x");
  EXPECT_EQ(boost::any_cast<bool>(array[3]), true);
  EXPECT_EQ(array[4].type(), typeid(Null));
  EXPECT_EQ(boost::any_cast<std::int64_t>(array[5]), -7);
  EXPECT_EQ(boost::any_cast<double>(array[6]), 1000.0);
}

TEST(JsonRead, BigUnsignedKeepsItsBits) {
  // 18446744073709551615 is 2^64 - 1, with all 64 bits set, which as a signed integer is -1.
  EXPECT_EQ(boost::any_cast<std::int64_t>(read_text("18446744073709551615")), -1);
  EXPECT_EQ(
      boost::any_cast<std::uint64_t>(read_text("18446744073709551615", vimo::json::Unsigned::keep)),
      std::numeric_limits<std::uint64_t>::max());
  // Within the signed range the kept form is still the signed integer.
  EXPECT_EQ(boost::any_cast<std::int64_t>(read_text("5", vimo::json::Unsigned::keep)), 5);
}

TEST(JsonRead, RepeatedKeyKeepsLastValue) {
  boost::any tree = read_text(R"({"a": 1, "b": 2, "a": 3})");
  const Object& object = boost::any_cast<const Object&>(tree);
  EXPECT_EQ(object.size(), 2u);
  EXPECT_EQ(boost::any_cast<std::int64_t>(object.at("a")), 3);
}

TEST(JsonRead, ReadsOneValueAndLeavesTheRest) {
  std::istringstream in(R"({"a":1} [2] 3)");
  boost::any first = vimo::json::read(in);
  // The pointer form of any_cast gives null on a wrong type instead of throwing.
  EXPECT_TRUE(boost::any_cast<Object>(&first) != nullptr);
  boost::any second = vimo::json::read(in);
  EXPECT_EQ(boost::any_cast<std::int64_t>(boost::any_cast<Array&>(second).at(0)), 2);
  EXPECT_EQ(boost::any_cast<std::int64_t>(vimo::json::read(in)), 3);
  // The last number runs up to the end of the input, yet the stream stays good, so a caller must
  // not wait for eof to know that the input is used up.
  EXPECT_TRUE(in.good());
}

TEST(JsonRead, RefusesWhatIsNotJson) {
  // Besides broken structure the rows hold half surrogates and invalid UTF-8: ff occurs in no
  // UTF-8 text, and c0 af is an overlong form of the slash.
  const char* texts[] = {"",
                         "   \n\t ",
                         "{",
                         "[1,]",
                         "{\"a\" 1}",
                         "tru",
                         "\"open",
                         "{1: 2}",
                         "\"\\ud800\"",
                         "\"\\udc00\"",
                         "\"\\ud800\\u0041\"",
                         "\"\xff\"",
                         "\"\xc0\xaf\"",
                         "nul",
                         "[1 2]"};
  for (const char* text : texts) {
    std::istringstream in(text);
    EXPECT_THROW(vimo::json::read(in), vimo::json::ParseError) << text;
    EXPECT_TRUE(in.good()) << text;
  }
}

TEST(JsonRead, StreamIsGoodAfterFailure) {
  // A failed read leaves no error flag behind, so the same stream takes new text without a call to
  // clear.
  std::istringstream in("[1,,]");
  EXPECT_THROW(vimo::json::read(in), vimo::json::ParseError);
  EXPECT_TRUE(in.good());
  in.str("[4]");
  boost::any again = vimo::json::read(in);
  EXPECT_EQ(boost::any_cast<std::int64_t>(boost::any_cast<Array&>(again).at(0)), 4);
}

TEST(JsonRead, RefusesDeepNesting) {
  // Such depth has to end in a ParseError and not in an exhausted stack. A hundred levels are
  // still accepted.
  std::string deep(100000, '[');
  EXPECT_THROW(read_text(deep), vimo::json::ParseError);
  std::string fine = std::string(100, '[') + std::string(100, ']');
  EXPECT_NO_THROW(read_text(fine));
}

TEST(JsonRead, KeepsUtf8Text) {
  // Raw UTF-8 passes through unchanged. The escapes become UTF-8 too: two bytes for the first,
  // four for the surrogate pair.
  boost::any tree = read_text("\"gr\xc3\xbc\xc3\x9f \\u00e9 \\ud83d\\ude00\"");
  EXPECT_EQ(boost::any_cast<std::string>(tree), "gr\xc3\xbc\xc3\x9f \xc3\xa9 \xf0\x9f\x98\x80");
}

TEST(JsonWrite, SortsKeysOfEitherMap) {
  // Keys sort by byte value, so the upper-case B (0x42) comes before a (0x61). A std::map is
  // accepted as an object as well.
  Object unordered{{"b", std::int64_t(2)}, {"a", std::int64_t(1)}, {"B", Null()}};
  EXPECT_EQ(written(unordered), R"({"B":null,"a":1,"b":2})");
  std::map<std::string, boost::any> ordered{{"z", true}, {"y", std::string("t")}};
  EXPECT_EQ(written(ordered), R"({"y":"t","z":true})");
  // Bytes above 127 sort after ASCII.
  Object high{{"\xc3\xa9", 1}, {"z", 2}};
  // The order needs unsigned bytes: as a signed char c3 would be negative and come before z.
  EXPECT_EQ(written(high), "{\"z\":2,\"\xc3\xa9\":1}");
}

TEST(JsonWrite, ReadAndWriteKeepsMembers) {
  std::string text = R"({"c":[1,{"y":null,"x":"q"}],"a":false,"b":-3})";
  // Keys are sorted at every level, while array elements keep their order.
  EXPECT_EQ(written(read_text(text)), R"({"a":false,"b":-3,"c":[1,{"x":"q","y":null}]})");
}

TEST(JsonWrite, NumberKinds) {
  EXPECT_EQ(written(std::uint32_t(4294967295u)), "4294967295");
  EXPECT_EQ(written(std::int16_t(-1)), "-1");
  EXPECT_EQ(written(std::uint16_t(65535)), "65535");
  // An unsigned value is written as such and does not turn into -1, though reading it back with
  // same_bits would give -1.
  EXPECT_EQ(written(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(written(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  // 0.5 is exact in both float and double, so the widened result can be compared for equality.
  EXPECT_EQ(boost::any_cast<double>(read_text(written(0.5f))), 0.5);
  // A whole double stays a double when read back.
  EXPECT_EQ(read_text(written(2.0)).type(), typeid(double));
  EXPECT_EQ(boost::any_cast<double>(read_text(written(0.1))), 0.1);
}

TEST(JsonWrite, EscapesEveryControlCharacter) {
  struct Row {
    std::string text;
    const char* written;
  };
  // Unlike the DOM writer, this one leaves the slash alone. The last text starts with a zero byte,
  // so its length of 6 is passed explicitly.
  const Row rows[] = {
      {"a\"b\\c\n\t\x01", R"("a\"b\\c\n\t\u0001")"},
      {"plain/path", R"("plain/path")"},
      {"\xc3\xa9", "\"\xc3\xa9\""},
      {std::string("\0\x1f\x7f\b\f\r", 6), R"("\u0000\u001f\u007f\b\f\r")"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(written(row.text), row.written) << row.written;
    EXPECT_EQ(boost::any_cast<std::string>(read_text(written(row.text))), row.text);
  }
}

TEST(JsonWrite, RealsReadBackExactly) {
  const double numbers[] = {0.1, 1.0 / 3, 1e-300, 5e-324, 1.7976931348623157e308, 1e16, 3.0, -0.0};
  for (double number : numbers) {
    boost::any back = read_text(written(number));
    // Checked first because 3.0 or 1e16 written without point or exponent would come back as an
    // integer, and the cast to double would throw.
    ASSERT_EQ(back.type(), typeid(double)) << number;
    EXPECT_EQ(boost::any_cast<double>(back), number);
  }
  EXPECT_EQ(written(0.30000000000000004), "0.30000000000000004");
  EXPECT_EQ(written(std::numeric_limits<double>::quiet_NaN()), "null");
}

TEST(JsonWrite, RefusesInvalidUtf8BeforeWriting) {
  std::ostringstream out;
  // c3 opens a two-byte sequence that never gets its second byte. The good string stands before
  // it, so the empty output shows that the whole tree is checked before the first byte is written.
  Array array{std::string("ok"), std::string("\xc3")};
  EXPECT_THROW(vimo::json::write(out, array, true), vimo::json::EncodingError);
  EXPECT_EQ(out.str(), "");
  // These bytes encode the surrogate U+D800, which UTF-8 forbids. Keys are checked like values.
  Object bad_key{{"\xed\xa0\x80", 1}};
  EXPECT_THROW(vimo::json::write(out, bad_key, true), vimo::json::EncodingError);
}

TEST(JsonWrite, Terminator) {
  std::ostringstream out;
  vimo::json::write(out, Array{std::int64_t(1)}, false);
  EXPECT_EQ(out.str(), "[1]");
  out.str("");
  // Only the last argument differs from the first call: true appends the terminator after the
  // value.
  vimo::json::write(out, Array{std::int64_t(1)}, true);
  EXPECT_EQ(out.str(), std::string("[1]") + vimo::json::terminator);
}

TEST(JsonWrite, ForeignOrEmptyTreeIsAnAssertion) {
  std::ostringstream out;
  EXPECT_THROW(vimo::json::write(out, boost::any(), true), vimo::AssertError);
  try {
    // The type that cannot be written comes second, so the empty output below shows again that
    // checking precedes writing. The message names the type, which helps to find the wrong element
    // in a large tree.
    vimo::json::write(out, Array{std::int64_t(1), (long double)1.0}, true);
    FAIL();
  } catch (const vimo::AssertError& error) {
    EXPECT_NE(std::string(error.what()).find("long double"), std::string::npos) << error.what();
  }
  EXPECT_EQ(out.str(), "");
}

TEST(JsonWrite, Indented) {
  Object object{{"a", Array{std::int64_t(1)}}, {"b", Object()}};
  // Each level is indented by four blanks, and an empty object stays on one line as {}.
  EXPECT_EQ(vimo::json::write_indented(object),
            "{\n    \"a\": [\n        1\n    ],\n    \"b\": {}\n}");
}

TEST(JsonWrite, StreamsAnObjectIntoFormattedText) {
  Object object{{"k", std::string("v")}};
  // The object is written in its compact form. The expected text ends in a line end that the
  // format string does not contain.
  EXPECT_EQ(vimo::format_string("got %s", object), "got {\"k\":\"v\"}\n");
}

}  // namespace

namespace {

TEST(JsonRead, BoundsTheBytesOfOneDocument) {
  struct Row {
    std::string text;
    bool fits;
  };
  const std::size_t limit = 64;
  // 62 digits and two brackets are exactly 64 bytes. Blanks after the value do not count, those
  // before it do. The brackets of the last row meet the byte limit first, since 64 levels are not
  // yet too deep.
  const Row rows[] = {
      {"[" + std::string(62, '1') + "]", true},
      {"[" + std::string(40, '1') + "]" + std::string(1000, ' '), true},
      {std::string(70, ' ') + "1", false},
      {"[" + std::string(100, '1') + "]", false},
      {std::string(100000, '['), false},
  };
  for (const Row& row : rows) {
    std::istringstream in(row.text);
    if (row.fits) {
      EXPECT_NO_THROW(vimo::json::read(in, vimo::json::Unsigned::same_bits, limit));
    } else {
      EXPECT_THROW(vimo::json::read(in, vimo::json::Unsigned::same_bits, limit),
                   vimo::json::TooLargeError);
      // Reading stopped at the limit.
      EXPECT_LE(std::size_t(in.tellg()), limit + 1);
    }
  }
  // The default limit holds for every reader of outside text.
  std::istringstream huge(std::string(vimo::serialization::limits::json_document_bytes, ' ') + "1");
  // As many blanks as the limit allows, then one digit: the document is a single byte too long.
  EXPECT_THROW(vimo::json::read(huge), vimo::json::TooLargeError);
}

TEST(JsonRead, BoundsTheValuesOfOneDocument) {
  struct Row {
    std::string text;
    bool fits;
  };
  // Every value counts: the containers, their members and elements.
  const std::size_t limit = 6;
  // Keys are not values: the object and its five members make 6, a sixth member makes 7. Nesting
  // counts the same way, so seven arrays inside each other are one too many.
  const Row rows[] = {
      {"[0,1,2,3,4]", true},
      {"[0,1,2,3,4,5]", false},
      {R"({"a":[],"b":{},"c":"","d":null,"e":true})", true},
      {R"({"a":[],"b":{},"c":"","d":null,"e":true,"f":1})", false},
      {"[[[[[[[]]]]]]]", false},
  };
  for (const Row& row : rows) {
    std::istringstream in(row.text);
    if (row.fits) {
      EXPECT_NO_THROW(vimo::json::read(in, vimo::json::Unsigned::same_bits, 1000, limit))
          << row.text;
    } else {
      EXPECT_THROW(vimo::json::read(in, vimo::json::Unsigned::same_bits, 1000, limit),
                   vimo::json::TooLargeError)
          << row.text;
    }
  }
  // A document of two-byte values, far under the byte limit, stops at the
  // first value past the default limit: its tree never held more.
  std::string dense = "[0";
  for (std::size_t i = 0; i < vimo::serialization::limits::json_elements; ++i) dense += ",0";
  dense += "]";
  // Makes sure that the byte limit cannot be what stops the read.
  ASSERT_LT(dense.size(), vimo::serialization::limits::json_document_bytes);
  std::istringstream in(dense);
  try {
    vimo::json::read(in);
    ADD_FAILURE() << "read whole";
  } catch (const vimo::json::TooLargeError& e) {
    EXPECT_EQ(e.measure(), vimo::json::TooLargeError::Measure::elements);
    EXPECT_EQ(e.limit(), vimo::serialization::limits::json_elements);
    // The array is value 1, so the zero that ends at byte 2 * json_elements is the first one past
    // the limit. On a failed stream tellg gives -1, which as a size_t is huge, so this also needs
    // the stream to be usable after the error.
    EXPECT_LE(std::size_t(in.tellg()), 2 * vimo::serialization::limits::json_elements + 2);
  }
}

}  // namespace
