/*
 * Checks the DOM value classes: the text they write, equality, cloning, merging, access by kind or
 * key, and ownership of children. Values are built by hand or by parsing short texts, and mostly
 * compared through to_string or equals. The last test covers Archive, which writes separate values
 * to a stream and places the commas between them.
 */
#include "vimo/json/dom/value.hh"

#include <cmath>
#include <limits>
#include <sstream>
#include <typeinfo>

#include <gtest/gtest.h>

#include "vimo/core/assert.hh"
#include "vimo/json/dom/archive.hh"
#include "vimo/json/dom/parser.hh"

namespace {

namespace dom = vimo::json::dom;

// These helpers return the base pointer, so values of different kinds fit one table column, and
// the result can be stored through a member proxy.
std::unique_ptr<dom::Value> integer(std::int64_t v) { return std::make_unique<dom::Integer>(v); }
std::unique_ptr<dom::Value> real(double v) { return std::make_unique<dom::Real>(v); }
std::unique_ptr<dom::Value> text(std::string v) { return std::make_unique<dom::String>(v); }

TEST(DomValue, WritesCompactText) {
  struct Row {
    std::unique_ptr<dom::Value> value;
    std::string text;
  };
  auto array = std::make_unique<dom::Array>();
  array->push_back(integer(-7));
  array->push_back(std::make_unique<dom::Null>());
  array->push_back(std::make_unique<dom::Boolean>(false));
  auto one = std::make_unique<dom::Object>();
  // Assigning to what get returns inserts the member. The array moves into the object, so the
  // local pointer is null from here on.
  one->get("k") = std::move(array);
  Row rows[] = {
      {std::make_unique<dom::Object>(), "{}"},
      {std::make_unique<dom::Array>(), "[]"},
      {std::move(one), R"({"k":[-7,null,false]})"},
      {text("q\"/\\\n\r\t\b\f"), R"("q\"\/\\\n\r\t\b\f")"},
      // Every control character is escaped, so the text is JSON.
      {text(std::string("\x01\x1f\x7f", 3)), R"("\u0001\u001f\u007f")"},
      {text(std::string("nul\0!", 5)), R"("nul\u0000!")"},
      {text("caf\xc3\xa9"), "\"caf\xc3\xa9\""},
      {integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {real(0.5), "0.5"},
      // A whole real stays a real when read back.
      {real(3.0), "3.0"},
      {real(-0.0), "-0.0"},
      {real(1e20), "1e+20"},
      {real(0.1), "0.1"},
      // Seventeen significant digits where a double needs them.
      {real(0.30000000000000004), "0.30000000000000004"},
      {real(std::nan("")), "null"},
      {real(std::numeric_limits<double>::infinity()), "null"},
      {std::make_unique<dom::Boolean>(true), "true"},
  };
  for (const Row& row : rows) EXPECT_EQ(dom::to_string(*row.value), row.text) << row.text;
}

TEST(DomValue, RealsReadBackExactly) {
  // The list holds the smallest and largest positive doubles, 5e-324 and 1.7976931348623157e308.
  // The last number, 2^53 + 1, has no exact double, so the literal is already rounded to
  // 9007199254740992 before it is written.
  const double numbers[] = {
      0.1,  1.0 / 3, 2.0 / 3,           1e-300, 5e-324, 1.7976931348623157e308, 123456.0, 1e15,
      1e16, -2.5e-5, 9007199254740993.0};
  for (double number : numbers) {
    auto back = dom::parse(dom::to_string(dom::Real(number)));
    // Whole numbers such as 123456.0 are the risk here: written without a fraction they would come
    // back as an Integer, and as_real would throw.
    ASSERT_EQ(typeid(*back), typeid(dom::Real)) << number;
    EXPECT_EQ(back->as_real().value, number);
  }
}

TEST(DomValue, EqualityIsStructural) {
  struct Row {
    const char* a;
    const char* b;
    bool equal;
  };
  // Member order does not matter, element order does. Each pair is compared in both directions,
  // because a check that only looked up the left side's members would find {"a":1} equal to
  // {"a":1,"b":2}.
  const Row rows[] = {
      {"5", "5.0", false},  // an Integer is never a Real
      {"5", "5", true},
      {"null", "null", true},
      {"true", "false", false},
      {R"({"a":1,"b":[2]})", R"({"b":[2],"a":1})", true},
      {R"({"a":1})", R"({"a":1,"b":2})", false},
      {R"({"a":1,"b":2})", R"({"a":1})", false},
      {R"({"a":1})", R"({"b":1})", false},
      {"[1,2]", "[2,1]", false},
      {"[1,[2]]", "[1,[2]]", true},
      {R"("a")", R"("ab")", false},
      {"[]", "{}", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(dom::parse(row.a)->equals(*dom::parse(row.b)), row.equal) << row.a << " " << row.b;
    EXPECT_EQ(dom::parse(row.b)->equals(*dom::parse(row.a)), row.equal) << row.b << " " << row.a;
  }
  dom::Real nan(std::nan(""));
  // As in IEEE arithmetic, a NaN does not even equal itself.
  EXPECT_FALSE(nan.equals(nan));
}

TEST(DomValue, CloneIsDeep) {
  auto original = dom::parse(R"({"list":[1,{"x":"y"}],"n":null})");
  auto copy = original->clone();
  EXPECT_TRUE(copy->equals(*original));
  // The change is made three levels down, so a child shared at any level on that path would show
  // up in the original.
  copy->member("list").element(1).member("x").as_string().text = "changed";
  EXPECT_EQ(original->member("list").element(1).member("x").as_string().text, "y");
  dom::Object object_copy(original->as_object());
  EXPECT_TRUE(object_copy.equals(*original));
}

TEST(DomValue, UpdateReplacesAndKeeps) {
  auto target = dom::parse(R"({"a":1,"b":2})");
  auto source = dom::parse(R"({"b":"two","c":3})");
  // The member b changes from a number to a string: update replaces the whole value and does not
  // ask for the same kind.
  target->as_object().update(source->as_object());
  EXPECT_TRUE(target->equals(*dom::parse(R"({"a":1,"b":"two","c":3})")));
}

TEST(DomValue, WrongKindAndMissingMembers) {
  auto root = dom::parse(R"({"n":1,"list":[true]})");
  // A value of the wrong kind is a std::bad_cast, whether it is converted or asked for a member or
  // element. A right kind without the wanted index or key has an exception type of its own.
  EXPECT_THROW(root->as_array(), std::bad_cast);
  EXPECT_THROW(root->member("n").as_string(), std::bad_cast);
  EXPECT_THROW(root->member("n").member("x"), std::bad_cast);
  EXPECT_THROW(root->element(0), std::bad_cast);
  EXPECT_THROW(root->member("list").element(1), dom::MissingElement);
  EXPECT_EQ(root->member("list").element(0).as_boolean().value, true);

  // Asking for an absent key does not throw. The proxy remembers the key and fails only when its
  // value is used.
  dom::Member absent = root->as_object().get("absent");
  EXPECT_FALSE(absent.present());
  try {
    absent.as_integer();
    FAIL();
  } catch (const dom::MissingMember& error) {
    EXPECT_NE(std::string(error.what()).find("absent"), std::string::npos);
    EXPECT_EQ(error.key(), "absent");
  }
  EXPECT_THROW(absent.value(), dom::MissingMember);
  EXPECT_THROW(absent.to_string(), dom::MissingMember);
  EXPECT_THROW(root->as_object().at("absent"), dom::MissingMember);
  // Neither get nor the failed uses of the proxy inserted anything.
  EXPECT_EQ(root->as_object().find("absent"), nullptr);
  // Storing through the proxy inserts the member, or replaces its value.
  absent = integer(4);
  // The same proxy sees the new value; it need not be fetched again.
  EXPECT_EQ(absent.as_integer().value, 4);
  EXPECT_EQ(root->as_object().get("absent").to_string(), "4");
  root->as_object().get("n") = text("one");
  EXPECT_EQ(root->member("n").as_string().text, "one");
  // The members are n, list and absent: replacing n added none.
  EXPECT_EQ(root->as_object().members.size(), 3u);
}

TEST(DomValue, EmptyValuesFailAssertions) {
  dom::Array array;
  // A null child is refused on the way in, by push_back, by the proxy and by the adopting
  // constructor alike.
  EXPECT_THROW(array.push_back(nullptr), vimo::AssertError);
  dom::Object object;
  EXPECT_THROW(object.get("k") = nullptr, vimo::AssertError);
  EXPECT_THROW(dom::Object(std::unordered_map<std::string, dom::Value*>{{"k", nullptr}}),
               vimo::AssertError);
}

TEST(DomValue, AdoptingConstructors) {
  // The raw pointers are handed over: nothing here deletes them.
  dom::Array array(std::vector<dom::Value*>{new dom::Integer(1), new dom::String("s")});
  EXPECT_EQ(dom::to_string(array), R"([1,"s"])");
  dom::Object object(std::unordered_map<std::string, dom::Value*>{{"k", new dom::Null()}});
  EXPECT_EQ(dom::to_string(object), R"({"k":null})");
}

TEST(DomValue, Constants) {
  EXPECT_TRUE(dom::null_value.equals(dom::Null()));
  EXPECT_TRUE(dom::true_value.value);
  EXPECT_FALSE(dom::false_value.value);
}

TEST(DomArchive, CommasBetweenValuesOfOneLevel) {
  std::ostringstream out;
  dom::Archive archive(&out);
  archive.write(std::int32_t(1));  // no frame: never a comma
  archive.write(std::int32_t(2));
  out << '[';
  // Starts a level, in which each value after the first gets a comma before it. Only commas come
  // from the archive; the brackets are written by the caller.
  archive.open();
  archive.write(std::uint16_t(3));
  archive.write(std::uint32_t(4));
  archive.write(std::uint64_t(18446744073709551615u));
  archive.write(std::int16_t(-5));
  archive.write(std::int64_t(-6));
  archive.write(2.0);
  // The float is written in its own precision. Widened to double it would read
  // 0.10000000149011612.
  archive.write(0.1f);
  archive.write(std::string("a\"b\n"));
  archive.close();
  out << ']';
  EXPECT_EQ(out.str(), R"(12[3,4,18446744073709551615,-5,-6,2.0,0.1,"a\"b\n"])");
  // The one open level is already closed, so there is none left to end.
  EXPECT_THROW(archive.close(), vimo::AssertError);

  std::ostringstream written;
  // Giving a value to the constructor writes it at once and leaves no level or value pending.
  dom::Archive with_value(&written, *dom::parse("[1]"));
  EXPECT_EQ(written.str(), "[1]");
  EXPECT_TRUE(with_value.frames.empty());
  EXPECT_TRUE(with_value.values.empty());
}

}  // namespace
