// The per-element work of containers, pairs, maps, options and owned
// pointers, seen through a serializer that records and declines entries.
#include "vimo/serialization/serializer.hh"

#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>
#include <boost/optional/optional_io.hpp>

#include "vimo/json/serializer_in.hh"
#include "vimo/json/serializer_out.hh"

namespace {

namespace ser = vimo::serialization;

struct Entry {
  std::string name;
  void serialize(ser::Serializer& s) { s.serialize("name", name); }
};

/// Writes JSON, records the sizes given to serialize_array and declines
/// the element entries whose number (counted from 0) is listed.
class Declining : public ser::json::SerializerOut {
 public:
  Declining(std::ostream& out, std::vector<int> declined)
      : SerializerOut(out, false), declined_(std::move(declined)) {}

  bool enter(const std::string& name) override {
    if (name == "list" && in_array_) {
      const int element = elements_++;
      for (int d : declined_)
        if (d == element) return false;
    }
    return SerializerOut::enter(name);
  }
  void serialize_array(const std::string& name, int size,
                       const std::function<void()>& element) override {
    sizes.push_back(size);
    in_array_ = true;
    SerializerOut::serialize_array(name, size, element);
    in_array_ = false;
  }

  std::vector<int> sizes;

 private:
  std::vector<int> declined_;
  bool in_array_ = false;
  int elements_ = 0;
};

template <class T>
std::string written(T& value, std::vector<int> declined = {}, std::vector<int>* sizes = nullptr) {
  std::ostringstream out;
  {
    Declining s(out, std::move(declined));
    s.serialize("list", value);
    if (sizes != nullptr) *sizes = s.sizes;
  }
  return out.str();
}

template <class T>
void read(const std::string& text, T& value) {
  std::istringstream in(text);
  ser::json::SerializerIn s(in, false);
  s.serialize("v", value);
}

TEST(SerializerClosures, SequenceWriterCountsAndSkipsDeclinedElements) {
  struct Row {
    std::vector<std::string> list;
    std::vector<int> declined;
    std::string text;
    int size;
  };
  const Row rows[] = {
      {{}, {}, R"({"list":[]})", 0},
      {{"a", "b", "c"}, {}, R"({"list":["a","b","c"]})", 3},
      {{"a", "b", "c"}, {1}, R"({"list":["a","c"]})", 3},
      {{"a", "b", "c"}, {0, 2}, R"({"list":["b"]})", 3},
  };
  for (Row row : rows) {
    std::vector<int> sizes;
    EXPECT_EQ(written(row.list, row.declined, &sizes), row.text + "\n") << row.text;
    EXPECT_EQ(sizes, std::vector<int>{row.size}) << row.text;
  }
}

TEST(SerializerClosures, ReadersFillInPlace) {
  // Options: replaced when held, made present when not.
  boost::optional<std::int64_t> held(1), empty;
  read(R"({"v":5})", held);
  read(R"({"v":6})", empty);
  EXPECT_EQ(held, boost::optional<std::int64_t>(5));
  EXPECT_EQ(empty, boost::optional<std::int64_t>(6));
  boost::optional<std::vector<std::string>> texts;
  read(R"({"v":["x","y"]})", texts);
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->size(), 2u);

  // An owned pointer whose field is absent stays as it was.
  std::istringstream in(R"({"other":1})");
  ser::json::SerializerIn partial(in, false);
  partial.partial = true;
  auto kept = std::make_unique<Entry>(Entry{"kept"});
  Entry* before = kept.get();
  partial.serialize("v", kept);
  EXPECT_EQ(kept.get(), before);

  std::unique_ptr<Entry> owned;
  read(R"({"v":{"name":"made"}})", owned);
  ASSERT_TRUE(owned);
  EXPECT_EQ(owned->name, "made");

  // A failing element leaves the elements read before it, the failing one
  // included.
  std::vector<Entry> entries;
  EXPECT_THROW(read(R"({"v":[{"name":"a"},{"name":3}]})", entries), ser::Error);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "a");
}

TEST(SerializerClosures, MapEntriesArePairs) {
  std::map<std::string, std::string> map{{"b", "2"}, {"a", "1"}};
  EXPECT_EQ(written(map), R"({"list":[["a","1"],["b","2"]]})"
                          "\n");
  std::unordered_map<std::string, std::string> hashed{{"k", "old"}};
  read(R"({"v":[["k","new"],["j","x"]]})", hashed);
  EXPECT_EQ(hashed.at("k"), "old");
  EXPECT_EQ(hashed.at("j"), "x");
  EXPECT_THROW(read(R"({"v":[["k","v","extra"]]})", hashed), ser::Error);
}

}  // namespace
