/*
 * Runs the DOM parser over tables of texts and checks the kind of the value, the text written back
 * from it, or the error type. Further tests cover the limits on depth, bytes and number of values,
 * and how much of a stream one parse consumes. Tests that write a value back rely on to_string as
 * well, so a failure there can come from either side.
 */
#include "vimo/json/dom/parser.hh"

#include <sstream>
#include <typeinfo>
#include <utility>

#include <gtest/gtest.h>

namespace {

namespace dom = vimo::json::dom;

TEST(DomParser, ReadsEachKind) {
  struct Row {
    const char* text;
    // A reference, because type_info cannot be copied.
    const std::type_info& kind;
    const char* written;  // the value written back
  };
  // The parser takes more than strict JSON: a leading plus, a real that ends in its point, and raw
  // control or non-UTF-8 bytes inside a string. The integer -0 loses its sign, while the lowest
  // 64-bit integer still fits. A surrogate pair joins into one character of four UTF-8 bytes, and
  // a repeated key keeps its last value.
  const Row rows[] = {
      {"12", typeid(dom::Integer), "12"},
      {"-0", typeid(dom::Integer), "0"},
      {"+5", typeid(dom::Integer), "5"},
      {"12.5", typeid(dom::Real), "12.5"},
      {"1e3", typeid(dom::Real), "1000.0"},
      {"-0.25", typeid(dom::Real), "-0.25"},
      {"2E-2", typeid(dom::Real), "0.02"},
      {"12.", typeid(dom::Real), "12.0"},
      // Past 64 bits an integer is a real.
      {"92233720368547758070", typeid(dom::Real), "92233720368547758080.0"},
      {"-9223372036854775808", typeid(dom::Integer), "-9223372036854775808"},
      {R"("a\"b\\c\/d\b\f\n\r\t")", typeid(dom::String), R"("a\"b\\c\/d\b\f\n\r\t")"},
      {R"("\u00e9")", typeid(dom::String), "\"\xc3\xa9\""},
      {R"("\u20AC")", typeid(dom::String), "\"\xe2\x82\xac\""},
      {R"("\ud83d\ude00")", typeid(dom::String), "\"\xf0\x9f\x98\x80\""},
      {R"("\u0000")", typeid(dom::String), R"("\u0000")"},
      {"\"raw\x01\xff\"", typeid(dom::String), "\"raw\\u0001\xff\""},
      {"true", typeid(dom::Boolean), "true"},
      {"false", typeid(dom::Boolean), "false"},
      {"null", typeid(dom::Null), "null"},
      {" \t\r\n{ \"a\" : [ 1 , 2 ] }", typeid(dom::Object), R"({"a":[1,2]})"},
      {"{}", typeid(dom::Object), "{}"},
      {"[]", typeid(dom::Array), "[]"},
      {"[ ]", typeid(dom::Array), "[]"},
      {R"({"a":1,"a":2})", typeid(dom::Object), R"({"a":2})"},
  };
  for (const Row& row : rows) {
    auto value = dom::parse(row.text);
    // Since Value is polymorphic, typeid of the dereferenced pointer gives the kind of the object
    // itself.
    EXPECT_EQ(typeid(*value), row.kind) << row.text;
    EXPECT_EQ(dom::to_string(*value), row.written) << row.text;
  }
}

TEST(DomParser, WrittenTextReadsBackEqual) {
  const char* texts[] = {
      R"({"name":"f\u0001\"/x","size":12,"ratio":0.30000000000000004,"whole":2.0,)"
      R"("tags":["a",[],{}],"none":null,"yes":true})",
      "[1e-7,123456789012345680000.0,-1.5]",
  };
  for (const char* text : texts) {
    auto first = dom::parse(text);
    auto second = dom::parse(dom::to_string(*first));
    // Equality tells Integer from Real, so "whole" would fail here if 2.0 were written back as 2.
    EXPECT_TRUE(first->equals(*second)) << text;
  }
}

TEST(DomParser, RefusesMalformedText) {
  struct Row {
    const char* text;
    bool container_error;  // dom::ParseError rather than the plain "no value"
  };
  // The plain error stands for text that yields no value at all, including an unfinished string or
  // number at the top level. Errors inside a container give dom::ParseError, and so do a bad
  // escape and a real too large for a double, even outside one.
  const Row rows[] = {
      {"", false},
      {" \n\t", false},
      {"x", false},
      {"\f1", false},  // not JSON white space
      {"tru", false},
      {"nul", false},
      {"\"open", false},
      {"-", false},
      {"1e", false},
      {"[1,]", true},
      {"[1,", true},
      {"[,1]", true},
      {"[1 2]", true},
      {"[", true},
      {"{", true},
      {"{\"a\":1,}", true},
      {"{\"a\":1,", true},
      {"{\"a\" 1}", true},
      {"{\"a\":}", true},
      {"{1:2}", true},
      {"{\"a\":1 \"b\":2}", true},
      {"{\"open", true},
      {R"("\x")", true},
      {R"("\u12")", true},
      {R"("\u12g4")", true},
      {"1e999", true},
  };
  for (const Row& row : rows) {
    try {
      (void)dom::parse(row.text);
      ADD_FAILURE() << "accepted " << row.text;
    } catch (const dom::ParseError&) {
      EXPECT_TRUE(row.container_error) << row.text;
    } catch (const vimo::json::ParseError&) {
      EXPECT_FALSE(row.container_error) << row.text;
    }
  }
}

TEST(DomParser, RefusesHalfSurrogates) {
  // A high surrogate (d800 to dbff) must be followed at once by an escaped low one (dc00 to dfff).
  // The rows break this with a lone half, other text or an ordinary escape in between, two high
  // halves, and the wrong order. The last two show that elements and keys are checked too.
  const char* texts[] = {
      R"("\ud800")", R"("\ud800x")",      R"("\ud800\n")", R"("\ud800\u0041")", R"("\ud800\ud800")",
      R"("\udc00")", R"("\udfff\ud800")", R"(["\ude00"])", R"({"\udbff":1})",
  };
  for (const char* text : texts) EXPECT_THROW(dom::parse(text), dom::ParseError) << text;
}

TEST(DomParser, ErrorShowsWhatFollows) {
  try {
    (void)dom::parse("[1, 2 x, 4]");
    FAIL();
  } catch (const dom::ParseError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("closing bracket"), std::string::npos) << message;
    // The message quotes the input from the offending character on.
    EXPECT_NE(message.find("x, 4]"), std::string::npos) << message;
  }
}

TEST(DomParser, NestsAtMostTheLimit) {
  const std::size_t limit = vimo::serialization::limits::json_depth;
  for (const char open : {'[', '{'}) {
    auto nested = [open](std::size_t depth) {
      std::string text;
      // Depth 2 gives [[0]] or {"k":{"k":0}}. The innermost 0 is not a level, so exactly limit
      // containers still parse.
      for (std::size_t i = 0; i < depth; ++i) text += open == '[' ? "[" : "{\"k\":";
      text += "0";
      for (std::size_t i = 0; i < depth; ++i) text += open == '[' ? ']' : '}';
      return text;
    };
    EXPECT_NO_THROW(dom::parse(nested(limit))) << open;
    EXPECT_THROW(dom::parse(nested(limit + 1)), dom::ParseError) << open;
    // Far deeper input fails the same way, without recursion.
    EXPECT_THROW(dom::parse(std::string(1000000, open)), dom::ParseError) << open;
  }
}

TEST(DomParser, BoundsTheBytesOfOneValue) {
  struct Row {
    std::string text;
    bool fits;
  };
  // 62 digits and two brackets make exactly 64 bytes and fit; one more digit does not. White space
  // before the value counts: 63 blanks and a digit fit, 64 blanks and a digit do not.
  const std::size_t limit = 64;
  const Row rows[] = {
      {"[" + std::string(62, '1') + "]", true},
      {"[" + std::string(63, '1') + "]", false},
      {std::string(63, ' ') + "1", true},
      {std::string(64, ' ') + "1", false},
      {"\"" + std::string(100, 'a') + "\"", false},
      // Only the value counts, not what follows it.
      {"1" + std::string(1000, ' '), true},
  };
  for (const Row& row : rows) {
    std::istringstream in(row.text);
    if (row.fits)
      EXPECT_NO_THROW(dom::Parser(limit).parse(in)) << row.text.size();
    else
      EXPECT_THROW(dom::Parser(limit).parse(in), vimo::json::TooLargeError) << row.text.size();
  }
  EXPECT_EQ(dom::Parser().max_bytes(), vimo::serialization::limits::json_document_bytes);
}

TEST(DomParser, BoundsTheValuesOfOneValue) {
  // The container counts as a value and keys do not: an array of five elements makes 6, and so
  // does an object with five members. Seven nested arrays make 7.
  const std::size_t limit = 6;
  const std::pair<std::string, bool> rows[] = {
      {"[0,1,2,3,4]", true},
      {"[0,1,2,3,4,5]", false},
      {R"({"a":[],"b":{},"c":"","d":null,"e":true})", true},
      {R"({"a":[],"b":{},"c":"","d":null,"e":true,"f":1})", false},
      {"[[[[[[[]]]]]]]", false},
  };
  for (const auto& [text, fits] : rows) {
    std::istringstream in(text);
    if (fits)
      EXPECT_NO_THROW(dom::Parser(1000, limit).parse(in)) << text;
    else
      EXPECT_THROW(dom::Parser(1000, limit).parse(in), vimo::json::TooLargeError) << text;
  }
  std::string dense = "[{}";
  // Together with the array and the first object this makes json_elements + 2 values. The array is
  // value 1, so the object that ends at byte 3 * json_elements is the first one over the limit.
  for (std::size_t i = 0; i < vimo::serialization::limits::json_elements; ++i) dense += ",{}";
  dense += "]";
  std::istringstream in(dense);
  try {
    (void)dom::Parser().parse(in);
    ADD_FAILURE() << "read whole";
  } catch (const vimo::json::TooLargeError& e) {
    // The measure shows that the count stopped the parse, not the byte limit.
    EXPECT_EQ(e.measure(), vimo::json::TooLargeError::Measure::elements);
    // Stopped at the first value past the limit.
    EXPECT_LE(std::size_t(in.tellg()), 3 * vimo::serialization::limits::json_elements + 3);
  }
}

TEST(DomParser, ConsumesOneValueOnly) {
  std::istringstream in(R"({"a":1} [2]3)");
  EXPECT_EQ(dom::to_string(*dom::parse(in)), R"({"a":1})");
  // Parsing stops right after the closing brace, and the next call skips the blank itself.
  EXPECT_EQ(in.peek(), ' ');
  EXPECT_EQ(dom::to_string(*dom::parse(in)), "[2]");
  EXPECT_EQ(dom::to_string(*dom::parse(in)), "3");
  // A number has no closing character, so its end is found only by running into the end of the
  // input.
  EXPECT_TRUE(in.eof());
  // An unusable stream is refused before anything is read.
  EXPECT_THROW(dom::parse(in), vimo::json::ParseError);
}

}  // namespace
