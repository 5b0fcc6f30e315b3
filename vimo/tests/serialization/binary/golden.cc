// Golden byte strings of every form the format itself defines, written and
// read back in both encodings, and every proper prefix of each refused.
#include "vimo/serialization/binary/file_set_form.hh"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vimo/serialization/binary/standard_forms.hh"
#include "vimo/serialization/binary/streams/holders.hh"
#include "vimo/tests/serialization/binary/stream_helpers.hh"

namespace vs = vimo::serialization;
using binary_test::bytes;
using binary_test::hex;

namespace {

// Memory an object holds, to show that a failed read took no more than
// the input could justify.
std::size_t footprint(const vimo::Buffer& b) { return b.capacity(); }
std::size_t footprint(const vimo::Version&) { return 0; }
std::size_t footprint(const vs::PairList& list) {
  std::size_t total = list.capacity() * sizeof(list[0]);
  for (const auto& pair : list) total += pair.first.capacity();
  return total;
}
std::size_t footprint(const vs::FileSetForm& set) { return footprint(set.pairs); }
std::size_t footprint(const std::vector<vimo::Buffer>& list) {
  std::size_t total = list.capacity() * sizeof(vimo::Buffer);
  for (const auto& b : list) total += b.capacity();
  return total;
}

bool same(const vimo::Buffer& a, const vimo::Buffer& b) { return a == b; }
bool same(const vimo::Version& a, const vimo::Version& b) { return a == b; }
bool same(const vs::PairList& a, const vs::PairList& b) { return a == b; }
bool same(const vs::FileSetForm& a, const vs::FileSetForm& b) { return a == b; }
bool same(const std::vector<vimo::Buffer>& a, const std::vector<vimo::Buffer>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

struct Golden {
  std::string name;
  std::function<std::string()> write_raw;
  std::function<std::string()> write_armoured;
  std::string raw;
  std::string armoured;
  // Reads one object from the reader into a fresh object; true when it
  // equals the sample. Its second argument receives the fresh object's
  // footprint, also when the read raises.
  std::function<bool(vs::ObjectReader&, std::size_t&)> read;
};

template <class T>
Golden row(std::string name, std::function<T()> make, const char* raw_hex, std::string armoured) {
  Golden g;
  g.name = std::move(name);
  g.write_raw = [make] { return vs::to_binary(make()); };
  g.write_armoured = [make] { return vs::to_armoured(make()); };
  g.raw = bytes(raw_hex);
  g.armoured = std::move(armoured);
  g.read = [make](vs::ObjectReader& in, std::size_t& held) {
    T fresh{};
    struct Measure {
      T& object;
      std::size_t& held;
      ~Measure() { held = footprint(object); }
    } measure{fresh, held};
    in.read_object(fresh);
    return same(fresh, make());
  };
  return g;
}

vimo::Buffer buffer(std::initializer_list<int> values) {
  vimo::Buffer b;
  for (int v : values) {
    auto byte = static_cast<vimo::Byte>(v);
    b.append(&byte, 1);
  }
  return b;
}

std::vector<Golden> goldens() {
  return {
      row<vimo::Buffer>(
          "buffer 1 2 3",
          [] {
            return buffer({1, 2, 3});
          },
          "00 00 03 00 00 00 00 00 00 00 01 02 03", "AAADAAAAAAAAAAECAw=="),
      row<vimo::Buffer>(
          "empty buffer", [] { return buffer({}); }, "00 00 00 00 00 00 00 00 00 00",
          "AAAAAAAAAAAAAA=="),
      row<vimo::Version>(
          "version 1.2.3", [] { return vimo::Version(1, 2, 3); }, "01 00 01 02 03", "AQABAgM="),
      row<vs::FileSetForm>(
          "empty file set", [] { return vs::FileSetForm{}; },
          "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
          "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="),
      row<vs::FileSetForm>(
          "file set with two files",
          [] {
            return vs::FileSetForm{7, 300, {{"a.txt", 5}, {"dir/b", 295}}};
          },
          "00 00 07 00 00 00 00 00 00 00 2c 01 00 00 00 00 00 00 02 00 00 00 05 00 00 00 61 2e "
          "74 78 74 05 00 00 00 00 00 00 00 05 00 00 00 64 69 72 2f 62 27 01 00 00 00 00 00 00",
          "AAAHAAAAAAAAACwBAAAAAAAAAgAAAAUAAABhLnR4dAUAAAAAAAAABQAAAGRpci9iJwEAAAAAAAA="),
      row<vs::PairList>(
          "pair list",
          [] {
            return vs::PairList{{"x", 1}};
          },
          "01 00 00 00 01 00 00 00 78 01 00 00 00 00 00 00 00", "AQAAAAEAAAB4AQAAAAAAAAA="),
      row<std::vector<vimo::Buffer>>(
          "sequence of buffers", [] { return std::vector<vimo::Buffer>{}; }, "00 00 00 00",
          "AAAAAA=="),
      row<std::vector<vimo::Buffer>>(
          "sequence of two buffers",
          [] {
            std::vector<vimo::Buffer> list;
            list.push_back(buffer({}));
            list.push_back(buffer({0xff}));
            return list;
          },
          "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 ff",
          "AgAAAAAAAAAAAAAAAAAAAAEAAAAAAAAA/w=="),
  };
}

}  // namespace

TEST(BinaryGolden, WritesTheGoldenBytesInBothEncodings) {
  for (const auto& g : goldens()) {
    EXPECT_EQ(hex(g.write_raw()), hex(g.raw)) << g.name;
    EXPECT_EQ(g.write_armoured(), g.armoured) << g.name;
  }
}

TEST(BinaryGolden, ReadsTheGoldenBytesBackAndConsumesExactlyThem) {
  for (const auto& g : goldens()) {
    std::size_t held = 0;
    {
      std::istringstream in(g.raw + "tail");
      vs::BinaryReader reader(in);
      EXPECT_TRUE(g.read(reader, held)) << g.name;
      std::string rest;
      in >> rest;
      EXPECT_EQ(rest, "tail") << g.name;
    }
    {
      // Two texts back to back come back through two readers in turn.
      std::istringstream in(g.armoured + g.armoured);
      for (int i = 0; i < 2; ++i) {
        vs::Base64Reader reader(in);
        EXPECT_TRUE(g.read(reader, held)) << g.name << " text " << i;
      }
      EXPECT_EQ(in.peek(), EOF) << g.name;
    }
    {
      binary_test::UnseekableStream in(g.raw);
      vs::BinaryReader reader(in);
      EXPECT_TRUE(g.read(reader, held)) << g.name << " unseekable";
    }
  }
}

// Every proper prefix, in either encoding and on streams of known and of
// unknown size, is a short read: never a crash, an assertion, another
// error or a large allocation.
TEST(BinaryGolden, EveryProperPrefixIsAShortRead) {
  for (const auto& g : goldens()) {
    for (std::size_t n = 0; n < g.raw.size(); ++n) {
      std::string prefix = g.raw.substr(0, n);
      for (bool seekable : {true, false}) {
        std::size_t held = 0;
        std::istringstream known(prefix);
        binary_test::UnseekableStream unknown(prefix);
        std::istream& in = seekable ? static_cast<std::istream&>(known) : unknown;
        vs::BinaryReader reader(in);
        EXPECT_THROW(g.read(reader, held), vs::ShortReadError)
            << g.name << " prefix " << n << (seekable ? "" : " unseekable");
        EXPECT_LE(held, 256u + n * 2) << g.name << " prefix " << n;
      }
    }
    for (std::size_t n = 0; n < g.armoured.size(); ++n) {
      std::size_t held = 0;
      vs::Base64StringReader holder(g.armoured.substr(0, n));
      EXPECT_THROW(g.read(holder.reader(), held), vs::ShortReadError)
          << g.name << " text prefix " << n;
    }
  }
}
