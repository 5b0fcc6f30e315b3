// Reading: hostile lengths and counts, version tags, texts, owned members,
// big numbers, and what the traces may show.
#include "vimo/serialization/binary/object_reader.hh"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include "vimo/core/assert.hh"
#include "vimo/serialization/binary/file_set_form.hh"
#include "vimo/serialization/binary/standard_forms.hh"
#include "vimo/serialization/binary/streams/holders.hh"
#include "vimo/tests/core/log/capture_logger.hh"
#include "vimo/tests/serialization/binary/stream_helpers.hh"

namespace vs = vimo::serialization;
using binary_test::bytes;
using binary_test::hex;

namespace {

using BigNumberPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
BigNumberPtr big_number(unsigned long value = 0) {
  BigNumberPtr n(BN_new(), BN_free);
  BN_set_word(n.get(), value);
  return n;
}

enum class Expect { short_read, too_large, format };

struct Hostile {
  const char* name;
  const char* hex;
  std::function<void(vs::ObjectReader&)> read;
  Expect expect;
};

template <class T>
std::function<void(vs::ObjectReader&)> reads() {
  return [](vs::ObjectReader& in) {
    T object{};
    in.read_object(object);
  };
}

void read_text(vs::ObjectReader& in) {
  std::string text;
  in.read(text);
}

}  // namespace

// Lengths and counts far beyond the input: refused before any allocation,
// on streams of known size and on streams that cannot tell (the unseekable
// case reads until the data runs out, growing only with what arrived).
TEST(BinaryReader, HostileLengthsAreRefused) {
  const std::vector<Hostile> rows = {
      {"text of 4 GiB", "ff ff ff ff 61 62", read_text, Expect::too_large},
      {"text of 16 MiB", "00 00 00 01 61 62", read_text, Expect::short_read},
      {"buffer of 2^40", "00 00 00 00 00 00 00 01 00 00 01", reads<vimo::Buffer>(),
       Expect::too_large},
      {"buffer of 200 MiB", "00 00 00 00 80 0c 00 00 00 00 01", reads<vimo::Buffer>(),
       Expect::short_read},
      {"sequence of 4 G elements", "ff ff ff ff 00", reads<std::vector<vimo::Buffer>>(),
       Expect::too_large},
      {"sequence of 16 M pairs", "00 00 00 01 00", reads<vs::PairList>(), Expect::short_read},
      {"file set with 1 M pairs",
       "00 00"
       " 00 00 00 00 00 00 00 00"
       " 00 00 00 00 00 00 00 00"
       " 00 00 10 00 01 00 00 00 78",
       reads<vs::FileSetForm>(), Expect::short_read},
      {"big number of 64 KiB", "00 00 00 00 01 00 01",
       [](vs::ObjectReader& in) { in.read(big_number().get()); }, Expect::too_large},
      {"big number of length 0", "00 00 00 00 00 00",
       [](vs::ObjectReader& in) { in.read(big_number().get()); }, Expect::format},
  };
  for (const auto& row : rows) {
    for (bool seekable : {true, false}) {
      std::istringstream known(bytes(row.hex));
      binary_test::UnseekableStream unknown(bytes(row.hex));
      std::istream& in = seekable ? static_cast<std::istream&>(known) : unknown;
      vs::BinaryReader reader(in);
      try {
        row.read(reader);
        ADD_FAILURE() << row.name << ": no error";
      } catch (const vs::TooLargeError&) {
        EXPECT_EQ(row.expect, Expect::too_large) << row.name;
      } catch (const vs::ShortReadError&) {
        // A stream that cannot tell its size finds out by reading.
        EXPECT_TRUE(row.expect == Expect::short_read) << row.name << " seekable " << seekable;
      } catch (const vs::BinaryFormatError& e) {
        EXPECT_EQ(row.expect, Expect::format) << row.name << ": " << e.what();
      }
    }
  }
}

TEST(BinaryReader, AnnouncedLengthOnUnseekableStreamGrowsWithTheData) {
  // 100 MiB announced, 5 bytes sent: the buffer must not have been sized
  // for the announcement.
  binary_test::UnseekableStream in(bytes("00 00 00 00 40 06 00 00 00 00 01 02 03 04 05"));
  vs::BinaryReader reader(in);
  vimo::Buffer buffer;
  EXPECT_THROW(reader.read_object(buffer), vs::ShortReadError);
  EXPECT_LE(buffer.capacity(), 2u * (64u << 10));

  binary_test::UnseekableStream text_in(bytes("00 00 40 00 61 62 63"));
  vs::BinaryReader text_reader(text_in);
  std::string text;
  EXPECT_THROW(text_reader.read(text), vs::ShortReadError);
  EXPECT_LE(text.capacity(), 1024u);
}

TEST(BinaryReader, ACallerMayBoundTheBytesOfAnObject) {
  std::istringstream in(bytes("00 00 03 00 00 00 00 00 00 00 01 02 03"));
  vs::BinaryReader reader(in, 12);
  vimo::Buffer buffer;
  EXPECT_THROW(reader.read_object(buffer), vs::ShortReadError);
}

TEST(BinaryReader, UnknownVersionTagsNameTheClass) {
  struct Row {
    const char* hex;
    std::function<void(vs::ObjectReader&)> read;
    const char* named;
  };
  const std::vector<Row> rows = {
      {"01 00 00 00 00 00 00 00 00 00", reads<vimo::Buffer>(), "vimo::Buffer"},
      {"02 00", reads<vs::FileSetForm>(), "vimo::serialization::FileSetForm"},
      {"01 00 00 00 05 00 00 00 00 00 00 00 00 00", reads<std::vector<vimo::Buffer>>(),
       "vimo::Buffer"},
      {"01 00 01 00 00 00 01", [](vs::ObjectReader& in) { in.read(big_number().get()); },
       "big number"},
  };
  for (const auto& row : rows) {
    vs::BinaryStringReader holder(bytes(row.hex));
    try {
      row.read(holder.reader());
      ADD_FAILURE() << row.named << ": no error";
    } catch (const vs::VersionError& e) {
      EXPECT_NE(std::string(e.what()).find(row.named), std::string::npos) << e.what();
    }
  }
}

TEST(BinaryReader, ShortReadNamesTheClassBeingRead) {
  vs::BinaryStringReader holder(
      bytes("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
            " 01 00 00 00 05 00 00 00 61"));
  vs::FileSetForm set;
  try {
    holder.reader().read_object(set);
    FAIL();
  } catch (const vs::ShortReadError& e) {
    EXPECT_NE(std::string(e.what()).find("FileSetForm"), std::string::npos) << e.what();
  }
}

TEST(BinaryReader, VersionLayouts) {
  struct Row {
    const char* hex;
    vimo::Version expected;
    std::size_t consumed;
  };
  for (const Row& row : {Row{"00 00 01 02 09", {1, 2, 0}, 4}, Row{"01 00 01 02 03", {1, 2, 3}, 5},
                         Row{"07 00 01 02 03", {1, 2, 3}, 5}}) {
    std::istringstream in(bytes(row.hex));
    vs::BinaryReader reader(in);
    vimo::Version version(9, 9, 9);
    reader.read_object(version);
    EXPECT_EQ(version, row.expected) << row.hex;
    EXPECT_EQ(static_cast<std::size_t>(in.tellg()), row.consumed) << row.hex;
  }
}

TEST(BinaryReader, TextsOfEveryChunkBoundaryComeBack) {
  for (std::size_t size : {0, 1, 255, 256, 257, 300, 513}) {
    std::string text(size, 'x');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7);
    std::string raw;
    {
      vs::BinaryStringWriter holder(raw);
      holder.writer().write(text);
    }
    ASSERT_EQ(raw.size(), 4 + size);
    for (bool seekable : {true, false}) {
      std::istringstream known(raw);
      binary_test::UnseekableStream unknown(raw);
      vs::BinaryReader reader(seekable ? static_cast<std::istream&>(known) : unknown);
      std::string back = "old";
      reader.read(back);
      EXPECT_EQ(back, text) << size;
    }
  }
}

TEST(BinaryReader, PairListCountBeyondTheDataIsRefusedOrReadAsFarAsItGoes) {
  const std::string raw = bytes("03 00 00 00 01 00 00 00 78 2a 00 00 00 00 00 00 00");
  {
    // The stream says how much is left: three pairs cannot fit, and
    // nothing is read.
    vs::BinaryStringReader holder(raw);
    vs::PairList list{{"kept", 1}};
    EXPECT_THROW(holder.reader().read_object(list), vs::ShortReadError);
    EXPECT_EQ(list, (vs::PairList{{"kept", 1}}));
  }
  {
    // A socket cannot say: the pairs that arrived are appended.
    binary_test::UnseekableStream in(raw);
    vs::BinaryReader reader(in);
    vs::PairList list{{"kept", 1}};
    EXPECT_THROW(reader.read_object(list), vs::ShortReadError);
    EXPECT_EQ(list, (vs::PairList{{"kept", 1}, {"x", 42}}));
  }
}

namespace {

// A class that can nest without bound, as hostile data would have it.
struct Node {
  std::vector<Node> children;
};

}  // namespace

template <>
struct vimo::serialization::BinaryForm<Node> {
  static constexpr TagRule tag_rule = TagRule::fixed;
  static void write(ObjectWriter& out, const Node& node) { out.write_object(node.children); }
  static void read(ObjectReader& in, Node& node, VersionTag) { in.read_object(node.children); }
};

TEST(BinaryReader, NestingIsBounded) {
  std::string shallow, deep;
  for (int i = 0; i < 20; ++i) shallow += bytes("00 00 01 00 00 00");
  shallow += bytes("00 00 00 00 00 00");
  for (int i = 0; i < 1000; ++i) deep += bytes("00 00 01 00 00 00");
  Node node;
  vs::from_binary(shallow, node);
  EXPECT_EQ(vs::to_binary(node), shallow);
  Node hostile;
  EXPECT_THROW(vs::from_binary(deep, hostile), vs::BinaryFormatError);
}

TEST(BinaryOwnedMembers, OptionalAndRequiredForms) {
  std::unique_ptr<vimo::Buffer> none;
  auto three = std::make_unique<vimo::Buffer>("abc", 3);
  {
    std::string raw;
    {
      vs::BinaryStringWriter holder(raw);
      holder.writer().write_optional(none);
      holder.writer().write_optional(three);
      holder.writer().write_owned(three);
      EXPECT_THROW(holder.writer().write_owned(none), vs::MissingMemberError);
    }
    EXPECT_EQ(hex(raw),
              "00 01 00 00 03 00 00 00 00 00 00 00 61 62 63 00 00 03 00 00 00 00 00 00 "
              "00 61 62 63");
  }
  {
    // Any flag other than 0 reads as present.
    vs::BinaryStringReader holder(bytes("07 00 00 01 00 00 00 00 00 00 00 7a"));
    std::unique_ptr<vimo::Buffer> member;
    holder.reader().read_optional(member);
    ASSERT_TRUE(member);
    EXPECT_EQ(member->string(), "z");
  }
}

TEST(BinaryOwnedMembers, ReplacingWarnsAndAFailedReadLeavesTheMemberEmpty) {
  vimo::log::testing::InstalledCapture capture;
  auto member = std::make_unique<vimo::Buffer>("old", 3);
  {
    vs::BinaryStringReader holder(bytes("00 00 01 00 00 00 00 00 00 00 6e"));
    holder.reader().read_owned(member);
    ASSERT_TRUE(member);
    EXPECT_EQ(member->string(), "n");
  }
  {
    vs::BinaryStringReader holder(bytes("00 00 09 00 00 00 00 00 00 00 6e"));
    EXPECT_THROW(holder.reader().read_owned(member), vs::ShortReadError);
    EXPECT_FALSE(member);
  }
  int warnings = 0;
  for (const auto& record : capture.records()) warnings += record.type == vimo::log::warning;
  EXPECT_EQ(warnings, 2);
}

TEST(BinaryBigNumber, FormAndRefusals) {
  std::string raw;
  {
    vs::BinaryStringWriter holder(raw);
    holder.writer().write(big_number(65537).get());
    EXPECT_THROW(holder.writer().write(big_number(0).get()), vs::BinaryFormatError);
  }
  // The refused zero left only its tag behind.
  EXPECT_EQ(hex(raw), "00 00 03 00 00 00 01 00 01 00 00");
  vs::BinaryStringReader holder(raw);
  auto back = big_number();
  holder.reader().read(back.get());
  EXPECT_EQ(BN_get_word(back.get()), 65537u);
}

TEST(BinaryWriter, NarrowingWrite) {
  std::string raw;
  {
    vs::BinaryStringWriter holder(raw);
    holder.writer().write_checked(65535);
    EXPECT_THROW(holder.writer().write_checked(65536), vimo::AssertError);
  }
  EXPECT_EQ(hex(raw), "ff ff");
}

// Buffers and texts may hold passwords and key material: even the most
// verbose traces show their sizes only.
TEST(BinaryTraces, ShowSizesNotContents) {
  vimo::log::testing::InstalledCapture capture("vimo.serialization.*:spew");
  const std::string secret = "correct horse battery staple";
  vs::FileSetForm set{1, 2, {{secret, 3}}};
  vimo::Buffer buffer(secret.data(), static_cast<vimo::Buffer::Size>(secret.size()));
  std::string raw = vs::to_binary(set) + vs::to_binary(buffer);
  vs::BinaryStringReader holder(raw);
  vs::FileSetForm set_back;
  vimo::Buffer buffer_back;
  holder.reader().read_object(set_back);
  holder.reader().read_object(buffer_back);
  ASSERT_EQ(buffer_back.string(), secret);
  ASSERT_FALSE(capture.records().empty());
  for (const auto& record : capture.records())
    EXPECT_EQ(record.text.find("horse"), std::string::npos) << record.text;
}
