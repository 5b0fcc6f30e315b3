// Reading reply payloads field by field from a reply's data tree.
#include "vimo/replies/data_reader.hh"

#include <cmath>
#include <sstream>
#include <typeinfo>

#include <gtest/gtest.h>

#include "vimo/json/error.hh"

namespace {

TEST(DataReader, ReadsEachPayload) {
  server::DataStringReader reader(R"({"code": 3, "value": 5, "text": "full", "extra": [1, null]})");
  server::ReplyCodeValueText payload;
  reader.read(payload);
  EXPECT_EQ(payload.code, 3);
  EXPECT_EQ(payload.value, 5);
  EXPECT_EQ(payload.text, "full");
  // The text was parsed once, by the outermost read, and the tree is freed.
  EXPECT_TRUE(reader.nodes().empty());

  server::DataStringReader text_reader(R"({"code": -2, "text": "gone"})");
  server::ReplyCodeText text_payload;
  text_reader.read(text_payload);
  EXPECT_EQ(text_payload.code, -2);
  EXPECT_EQ(text_payload.text, "gone");

  std::istringstream in(R"({"status": 7})");
  server::ReplyFieldNames names;
  names.code = "status";
  server::DataReader named(in, names);
  server::ReplyCode code;
  named.read(code);
  EXPECT_EQ(code.code, 7);
}

TEST(DataReader, CodesTakeTheLow32Bits) {
  struct Row {
    const char* text;
    std::int32_t code;
  };
  const Row rows[] = {
      {R"({"code": 4294967297})", 1},
      {R"({"code": -1})", -1},
      {R"({"code": 2147483648})", -2147483647 - 1},
      {R"({"code": 0})", 0},
  };
  for (const Row& row : rows) {
    server::DataStringReader reader(row.text);
    server::ReplyCode payload;
    reader.read(payload);
    EXPECT_EQ(payload.code, row.code) << row.text;
  }
}

TEST(DataReader, RefusesBadReplies) {
  struct Row {
    const char* text;
    const char* message_part;  // null: not a vimo::Exception with a message to check
  };
  const Row rows[] = {
      {R"({"value": 5, "text": "x"})", "\"code\""},  // the missing field is named
      {R"({"code": "3", "value": 5, "text": "x"})", "text node"},
      {R"({"code": 3, "value": 5, "text": 9})", "integer node"},
      {R"({"code": 3.5, "value": 5, "text": "x"})", "real node"},
      {R"({"code": {}, "value": 5, "text": "x"})", "object node"},
      {R"({"code": 3, "value": 5)", nullptr},
  };
  for (const Row& row : rows) {
    server::DataStringReader reader(row.text);
    server::ReplyCodeValueText payload;
    try {
      reader.read(payload);
      ADD_FAILURE() << row.text;
    } catch (const vimo::json::ParseError&) {
      EXPECT_EQ(row.message_part, nullptr) << row.text;
    } catch (const vimo::Exception& error) {
      ASSERT_NE(row.message_part, nullptr) << row.text;
      EXPECT_NE(std::string(error.what()).find(row.message_part), std::string::npos)
          << error.what();
    }
  }
  // A reply that is not an object where fields are read.
  server::DataStringReader array("[1]");
  server::ReplyCode payload;
  EXPECT_THROW(array.read(payload), std::bad_cast);
}

TEST(DataReader, PartialReadKeepsWhatWasRead) {
  server::DataStringReader reader(R"({"code": 9, "value": 1})");
  server::ReplyCodeValueText payload;
  EXPECT_THROW(reader.read(payload), vimo::Exception);
  EXPECT_EQ(payload.code, 9);
  EXPECT_EQ(payload.value, 1);
}

TEST(DataNode, ValueOperations) {
  server::RealNode nan(std::nan(""));
  EXPECT_FALSE(nan.equals(nan));
  EXPECT_TRUE(server::RealNode(0.5).equals(server::RealNode(0.5)));
  EXPECT_TRUE(server::IntegerNode(-1).equals(server::IntegerNode(-1)));
  EXPECT_FALSE(server::IntegerNode(1).equals(server::IntegerNode(1 + (std::int64_t(1) << 40))));
  EXPECT_FALSE(server::TextNode("ab").equals(server::TextNode("abc")));
  EXPECT_TRUE(server::BoolNode(true).equals(server::BoolNode(true)));

  std::unique_ptr<server::DataNode> copy = server::TextNode("t").clone();
  EXPECT_EQ(typeid(*copy), typeid(server::TextNode));
  EXPECT_TRUE(static_cast<server::TextNode&>(*copy).equals(server::TextNode("t")));

  struct Visits : server::DataVisitor {
    std::string seen;
    void visit(const server::BoolNode&) override { seen += 'b'; }
    void visit(const server::RealNode&) override { seen += 'r'; }
    void visit(const server::IntegerNode&) override { seen += 'i'; }
    void visit(const server::TextNode&) override { seen += 't'; }
  } visits;
  server::BoolNode(false).accept(visits);
  server::RealNode(1).accept(visits);
  server::IntegerNode(1).accept(visits);
  server::TextNode("").accept(visits);
  EXPECT_EQ(visits.seen, "brit");
}

TEST(DataNode, ParsesAndPrintsTheTree) {
  std::istringstream in(R"({"b": [true, null, 2.5], "a": {"t": "x\ny"}})");
  auto root = server::parse_data(in);
  EXPECT_EQ(root->stringify(), R"({"a":{"t":"x\ny"},"b":[true,null,2.5]})");
  EXPECT_EQ(root->clone()->stringify(), root->stringify());
  std::istringstream big("[" + std::string(100, '1') + "]");
  EXPECT_THROW(server::parse_data(big, 50), vimo::json::TooLargeError);
}

}  // namespace
