// Composite and polymorphic members, written as JSON and read back.
#include "vimo/serialization/serializer.hh"

#include <list>
#include <map>
#include <sstream>
#include <unordered_map>

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <boost/optional/optional_io.hpp>
#include <boost/signals2/signal.hpp>

#include "shapes.hh"
#include "vimo/core/assert.hh"
#include "vimo/ids/uuid.hh"
#include "vimo/json/serializer_in.hh"
#include "vimo/json/serializer_out.hh"

namespace vimo {
/// The shape of the observed values the engine's records hold.
template <class T>
class ObservedValue {
 public:
  T value{};
  boost::signals2::signal<void(const T&)> changed;
};
}  // namespace vimo

namespace {

namespace ser = vimo::serialization;
using ser::json::SerializerIn;
using ser::json::SerializerOut;
using shapes::Shape;

enum class Mode { send, link };

}  // namespace

template <>
struct vimo::serialization::EnumText<Mode> {
  static std::string to_text(Mode mode) {
    switch (mode) {
      case Mode::send:
        return "send";
      case Mode::link:
        return "link";
    }
    return "";
  }
  static boost::optional<Mode> from_text(const std::string& text) {
    if (text == "send") return Mode::send;
    if (text == "link") return Mode::link;
    return boost::none;
  }
};

namespace {

struct Entry {
  std::string name;
  std::int64_t size = 0;
  bool operator==(const Entry& o) const { return name == o.name && size == o.size; }
  void serialize(ser::Serializer& s) {
    s.serialize("name", name);
    s.serialize("size", size);
  }
};

struct Record {
  std::vector<Entry> entries;
  std::list<std::string> tags;
  std::pair<std::string, std::int64_t> pair;
  std::unordered_map<std::string, std::string> map;
  std::vector<std::pair<std::string, std::int64_t>> pairs;
  boost::optional<boost::optional<std::string>> nested;
  std::unique_ptr<Entry> owned;
  Mode mode = Mode::send;
  vimo::Version version;
  std::shared_ptr<Shape> shape;
  void serialize(ser::Serializer& s) {
    s.serialize("entries", entries);
    s.serialize("tags", tags);
    s.serialize("pair", pair);
    s.serialize("map", map);
    s.serialize("pairs", pairs);
    s.serialize("nested", nested);
    s.serialize("owned", owned);
    s.serialize("mode", mode);
    s.serialize("version", version);
    s.serialize("shape", shape);
  }
};

template <class T>
std::string write(T& value, const std::string& name = "r", bool versioned = false,
                  vimo::Version version = {}) {
  std::ostringstream out;
  {
    SerializerOut s(out, version, versioned);
    s.serialize(name, value);
  }
  return out.str();
}

template <class T>
void read(const std::string& text, T& value, const std::string& name = "r",
          bool versioned = false) {
  std::istringstream in(text);
  SerializerIn s(in, versioned);
  s.serialize(name, value);
}

Record sample() {
  Record r;
  r.entries = {{"a", 1}, {"b", 2}};
  r.tags = {"x", "y"};
  r.pair = {"p", -4};
  r.map = {{"k", "v"}};
  r.pairs = {{"q", 5}};
  r.nested = boost::optional<std::string>("deep");
  r.owned.reset(new Entry{"o", 9});
  r.mode = Mode::link;
  r.version = vimo::Version(1, 2, 3);
  auto circle = std::make_shared<shapes::Circle>();
  circle->radius = 7;
  r.shape = circle;
  return r;
}

TEST(SerializerComposites, RecordRoundTrip) {
  Record original = sample();
  std::string text = write(original);
  EXPECT_EQ(text,
            "{\"r\":{\"entries\":[{\"name\":\"a\",\"size\":1},{\"name\":\"b\",\"size\":2}],"
            "\"map\":[[\"k\",\"v\"]],\"mode\":\"link\",\"nested\":\"deep\","
            "\"owned\":{\"name\":\"o\",\"size\":9},\"pair\":[\"p\",-4],\"pairs\":[[\"q\",5]],"
            "\"shape\":{\"_shape\":\"circle\",\"radius\":7},\"tags\":[\"x\",\"y\"],"
            "\"version\":{\"major\":1,\"minor\":2,\"third\":3}}}\n");
  Record back;
  read(text, back);
  EXPECT_EQ(back.entries, original.entries);
  EXPECT_EQ(back.tags, original.tags);
  EXPECT_EQ(back.pair, original.pair);
  EXPECT_EQ(back.map, original.map);
  EXPECT_EQ(back.pairs, original.pairs);
  EXPECT_EQ(back.nested, original.nested);
  ASSERT_NE(back.owned, nullptr);
  EXPECT_EQ(*back.owned, *original.owned);
  EXPECT_EQ(back.mode, Mode::link);
  EXPECT_EQ(back.version, original.version);
  ASSERT_NE(back.shape, nullptr);
  EXPECT_EQ(back.shape->kind(), "circle");
  EXPECT_EQ(dynamic_cast<shapes::Circle&>(*back.shape).radius, 7);
}

TEST(SerializerComposites, ReadingAppendsAndKeepsExistingKeys) {
  std::vector<std::int32_t> numbers{1};
  read(R"({"r":[2,3]})", numbers);
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2, 3}));
  std::unordered_map<std::string, std::string> map{{"k", "old"}};
  read(R"({"r":[["k","new"],["j","x"]]})", map);
  EXPECT_EQ(map.at("k"), "old");
  EXPECT_EQ(map.at("j"), "x");
}

TEST(SerializerComposites, OrderedMapOfRecords) {
  std::map<std::int64_t, Entry> map{{2, {"two", 2}}, {1, {"one", 1}}};
  const std::string text = write(map);
  EXPECT_EQ(text, R"({"r":[[1,{"name":"one","size":1}],[2,{"name":"two","size":2}]]})"
                  "\n");
  std::map<std::int64_t, Entry> back{{1, {"kept", 0}}};
  read(text, back);
  EXPECT_EQ(back.size(), 2u);
  EXPECT_EQ(back.at(1).name, "kept");
  EXPECT_EQ(back.at(2), (Entry{"two", 2}));
}

TEST(SerializerComposites, PairElements) {
  std::pair<std::string, std::int64_t> pair{"", 8};
  read(R"({"r":["one"]})", pair);
  EXPECT_EQ(pair.first, "one");
  EXPECT_EQ(pair.second, 8);
  EXPECT_THROW(read(R"({"r":["a",1,2]})", pair), ser::Error);
  EXPECT_EQ(pair.first, "a");
  EXPECT_EQ(pair.second, 1);
}

TEST(SerializerComposites, UnknownEnumTextIsAnError) {
  Mode mode = Mode::link;
  EXPECT_THROW(read(R"({"r":"post"})", mode), ser::InvalidValueError);
  EXPECT_EQ(mode, Mode::link);
}

TEST(SerializerComposites, ObservedValueSignalsOncePerRead) {
  vimo::ObservedValue<std::string> observed;
  int signals = 0;
  observed.changed.connect([&](const std::string& v) {
    ++signals;
    EXPECT_EQ(v, "same");
  });
  read(R"({"r":"same"})", observed);
  read(R"({"r":"same"})", observed);
  EXPECT_EQ(signals, 2);
  EXPECT_EQ(write(observed), "{\"r\":\"same\"}\n");
}

TEST(SerializerComposites, VersionedBodiesCarryTheVersion) {
  Record original = sample();
  std::string text = write(original, "r", true, vimo::Version(2, 0, 1));
  // Every record body starts with the version, the Version's own does not;
  // the shape's type key stands beside its version.
  EXPECT_NE(text.find("\"r\":{\"_version\":{\"major\":2,\"minor\":0,\"third\":1},\"entries\":"
                      "[{\"_version\":{\"major\":2,\"minor\":0,\"third\":1},\"name\":\"a\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"shape\":{\"_shape\":\"circle\",\"_version\":{\"major\":2,\"minor\":0,"
                      "\"third\":1},\"radius\":7}"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"version\":{\"_version\":{\"major\":2,\"minor\":0,\"third\":1},"
                      "\"major\":1,\"minor\":2,\"third\":3}"),
            std::string::npos)
      << text;
  std::istringstream in(text);
  SerializerIn s(in, vimo::Version(9, 9, 9), true);
  Record back;
  s.serialize("r", back);
  EXPECT_EQ(back.entries, original.entries);
  EXPECT_EQ(back.version, original.version);
  EXPECT_EQ(s.version, vimo::Version(9, 9, 9));
  EXPECT_TRUE(s.versioned);
}

TEST(SerializerComposites, PolymorphicPointerAtTheTop) {
  std::unique_ptr<Shape> square(new shapes::Square());
  dynamic_cast<shapes::Square&>(*square).side = 4;
  std::ostringstream out;
  {
    SerializerOut s(out, false);
    s.serialize_polymorphic(square);
  }
  EXPECT_EQ(out.str(), "{\"_shape\":\"square\",\"side\":4}\n");
  std::istringstream in(out.str());
  SerializerIn s(in, false);
  std::unique_ptr<Shape> back;
  s.serialize_polymorphic(back);
  EXPECT_EQ(back->kind(), "square");

  std::unique_ptr<Shape> null;
  std::ostringstream ignored;
  SerializerOut writer(ignored, false);
  EXPECT_THROW(writer.serialize_polymorphic(null), vimo::AssertError);
}

TEST(SerializerComposites, UnknownClassLeavesTheHolder) {
  std::shared_ptr<Shape> shape = std::make_shared<shapes::Circle>();
  Shape* before = shape.get();
  EXPECT_THROW(read(R"({"r":{"_shape":"hexagon","radius":1}})", shape), ser::Error);
  EXPECT_EQ(shape.get(), before);
  EXPECT_THROW(read(R"({"r":{"_shape":"circle","radius":"big"}})", shape), ser::TypeError);
  EXPECT_EQ(shape.get(), before);
  // An absent option leaves the pointer as it was; a null one writes nothing.
  read(R"({})", shape);
  EXPECT_EQ(shape.get(), before);
  std::shared_ptr<Shape> none;
  std::ostringstream out;
  {
    SerializerOut s(out, false);
    s.serialize("r", none);
  }
  EXPECT_EQ(out.str(), "{}\n");
}

TEST(SerializerComposites, UnregisteredSubclassFailsToWrite) {
  std::shared_ptr<Shape> ellipse = std::make_shared<shapes::Ellipse>();
  EXPECT_THROW(write(ellipse), ser::Error);
}

TEST(SerializerComposites, BigNumberReplacesAndReleasesThePrevious) {
  BIGNUM* number = nullptr;
  BN_hex2bn(&number, "ABCDEF0123456789ABCDEF");
  std::string text = write(number);
  EXPECT_EQ(text, "{\"r\":\"ABCDEF0123456789ABCDEF\"}\n");
  BIGNUM* held = nullptr;
  BN_hex2bn(&held, "1");
  read(text, held);
  EXPECT_EQ(BN_cmp(held, number), 0);
  EXPECT_THROW(read(R"({"r":"12G"})", held), ser::InvalidValueError);
  EXPECT_THROW(read(R"({"r":""})", held), ser::InvalidValueError);
  EXPECT_EQ(BN_cmp(held, number), 0);
  BN_free(held);
  BN_free(number);
}

TEST(SerializerComposites, IdentifierAsText) {
  vimo::UUID id = vimo::UUID::random(), back;
  std::string text = write(id);
  EXPECT_EQ(text, "{\"r\":\"" + id.to_string() + "\"}\n");
  read(text, back);
  EXPECT_EQ(back, id);
  read(R"({"r":""})", back);
  EXPECT_EQ(back, vimo::UUID());
  EXPECT_THROW(read(R"({"r":"not-an-id"})", back), ser::InvalidValueError);
}

}  // namespace
