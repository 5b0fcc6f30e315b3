// The base64 writer and reader of armoured object streams.
#include "vimo/serialization/binary/streams/base64_writer.hh"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "vimo/serialization/binary/standard_forms.hh"
#include "vimo/serialization/binary/streams/base64_reader.hh"
#include "vimo/serialization/binary/streams/holders.hh"

namespace vs = vimo::serialization;

namespace {

std::string encode_in_pieces(const std::string& data, std::size_t piece) {
  std::ostringstream out;
  vs::Base64Writer writer(out);
  for (std::size_t i = 0; i < data.size(); i += piece)
    writer.write(data.data() + i, std::min(piece, data.size() - i));
  writer.finish();
  return out.str();
}

}  // namespace

TEST(Base64Writer, GroupsAndPadding) {
  struct Row {
    std::string data;
    std::string text;
  };
  for (const Row& row : {Row{"", ""}, Row{"a", "YQ=="}, Row{"ab", "YWI="}, Row{"abc", "YWJj"},
                         Row{"abcd", "YWJjZA=="}, Row{std::string("\xff\xfe\x00", 3), "//4A"}}) {
    for (std::size_t piece : {1, 2, 3, 5})
      EXPECT_EQ(encode_in_pieces(row.data, piece), row.text) << row.data << " by " << piece;
  }
}

TEST(Base64Writer, WholeGroupsLeaveAtOnceAndTheDestructorFinishes) {
  std::ostringstream out;
  {
    vs::Base64Writer writer(out);
    writer.write("abc", 3);
    EXPECT_EQ(out.str(), "YWJj");
    writer.write("d", 1);
    EXPECT_EQ(out.str(), "YWJj");
  }
  EXPECT_EQ(out.str(), "YWJjZA==");
}

TEST(Base64Reader, DeliversAcrossGroupsAndCountsPaddingAsZero) {
  std::istringstream in("YWJjZA==");
  vs::Base64Reader reader(in);
  char one, two[2], three[3];
  reader.read(&one, 1);
  reader.read(two, 2);
  EXPECT_EQ(one, 'a');
  EXPECT_EQ(std::string(two, 2), "bc");
  // The group "ZA==" decodes to d and two zero bytes from the padding.
  reader.read(three, 3);
  EXPECT_EQ(std::string(three, 3), std::string("d\0\0", 3));
  std::istringstream inside("Y=Jj");
  vs::Base64Reader padded(inside);
  padded.read(three, 3);
  EXPECT_EQ(static_cast<unsigned char>(three[0]), 0x60);
}

TEST(Base64Reader, RefusesCharactersOutsideTheAlphabet) {
  struct Row {
    std::string text;
    std::string message;
  };
  for (const Row& row : {Row{"YWJj\nZA==", "invalid base64 character '\\x0a' (10)"},
                         Row{"YW*j", "invalid base64 character '*' (42)"}}) {
    std::istringstream in(row.text);
    vs::Base64Reader reader(in);
    char data[4];
    try {
      reader.read(data, 4);
      ADD_FAILURE() << row.text;
    } catch (const vs::Base64CharacterError& e) {
      EXPECT_EQ(e.what(), row.message);
    }
  }
}

TEST(Base64Reader, IncompleteLastGroupIsAShortRead) {
  vimo::Buffer buffer;
  std::string text = vs::to_armoured(vimo::Buffer("abcd", 4));
  EXPECT_THROW(vs::from_armoured(text.substr(0, text.size() - 1), buffer), vs::ShortReadError);
}
