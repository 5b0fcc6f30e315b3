/*
 * Checks the reading of XML answers into a tree, the lookup of texts and numbers by dotted path,
 * and the writing back. Much of it is about refusal: malformed, oversized or too deeply nested
 * input and values of the wrong kind must all end in AnswerError. Deep nesting is tried on a
 * coroutine's stack, where a parser that recursed for each level could run out of room. The last
 * test guards the other side, that text which merely looks like nested markup is still accepted.
 */
#include "http/objectstore/document.hh"

#include <gtest/gtest.h>

#include "http/objectstore/errors.hh"
#include "http/objectstore/limits.hh"
#include "store_server.hh"

namespace objectstore {
namespace {

TEST(Document, ReadsAndWritesBack) {
  // The last argument limits the length of the input, and the one before it is a label for the
  // input.
  auto d = read_document("<Error><Code>X</Code><N>12</N></Error>", "t", 100);
  EXPECT_EQ(text_at(d, "Error.Code", "t"), "X");
  EXPECT_EQ(number_at<std::int32_t>(d, "Error.N", "t"), 12);
  EXPECT_EQ(write_document(d),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Error><Code>X</Code><N>12</N></Error>");
}

TEST(Document, BadAnswersAreAnswerErrors) {
  const std::string deep = std::string(100, 'a');
  std::string nested;
  // Runs to the limit inclusive, which makes one level more than is allowed.
  for (int i = 0; i <= limits::document_depth_max; ++i) nested += "<a>";
  for (int i = 0; i <= limits::document_depth_max; ++i) nested += "</a>";
  const char* rows[] = {"<Error><Code>X</Error>", "not xml at all <", "<a x=\"1></a>"};
  for (const char* row : rows) EXPECT_THROW(read_document(row, "t", 1000), AnswerError) << row;
  EXPECT_THROW(read_document(nested, "t", 10000), AnswerError);
  // 107 characters against a limit of 50: well formed, and refused for its length alone.
  EXPECT_THROW(read_document("<a>" + deep + "</a>", "t", 50), AnswerError);
  // This document itself is fine and the lookups are what fail: a path that is not there, a
  // negative number read as unsigned, a letter read as a number, and 99999999999, which exceeds
  // the 2147483647 that 32 bits hold.
  auto d = read_document("<a><n>-3</n><m>x</m><big>99999999999</big></a>", "t", 1000);
  EXPECT_THROW(text_at(d, "a.missing", "t"), AnswerError);
  EXPECT_THROW(number_at<std::uint64_t>(d, "a.n", "t"), AnswerError);
  EXPECT_THROW(number_at<std::int64_t>(d, "a.m", "t"), AnswerError);
  EXPECT_THROW(number_at<std::int32_t>(d, "a.big", "t"), AnswerError);
}

TEST(Document, HostileAnswersAreRefusedWithoutRecursing) {
  auto repeat = [](const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  // 100000 levels at 7 bytes each make 700000 bytes, below the 1048576 allowed when reading, so on
  // its own this is not refused for its length.
  std::string const deep = repeat("<a>", 100000) + repeat("</a>", 100000);
  // The row with a zero byte gives its length of 31, since a string made from the plain literal
  // would end at that byte.
  const std::string rows[] = {
      // Markup inside a document type drove the old depth count wrong.
      "<!DOCTYPE Error [<!ELEMENT Error ANY><!-- > -->]>" + deep,
      "<!DOCTYPE Error [<!ENTITY x \"" + repeat("</a>", 100000) + "\">]><Error>" + deep +
          "</Error>",
      "<!DOCTYPE Error><Error/>",
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol1 "
      "\"&lol;&lol;\">]><Error>&lol1;</Error>",
      "<Error>&lol;</Error>",
      deep,
      "<r x=\"<b>\">" + deep + "</r>",
      "<r><!-- </r> -->" + deep + "</r>",
      "<r><![CDATA[</r>]]>" + deep + "</r>",
      "<Error><Code>a&#0;b</Code></Error>",
      std::string("<Error><Code>a\0b</Code></Error>", 31),
      "<a></b>",
      "<a/><b/>",
      "",
  };
  // On a coroutine's stack, as the client reads them.
  testing::run_coroutine([&] {
    for (const auto& row : rows)
      EXPECT_THROW(read_document(row, "t", 1 << 20), AnswerError) << row.substr(0, 80);
  });
}

TEST(Document, MarkupInsideCommentsAttributesAndCdataDoesNotCountAsNesting) {
  std::string opened;
  for (int i = 0; i < 40; ++i) opened += "<a>";
  auto text = "<?xml version=\"1.0\"?><r x=\"&lt;b&gt;\" y='&#x41;&#66;'><!--" + opened +
              "--><![CDATA[" + opened + "]]><c/><d></d></r>";
  auto d = read_document(text, "t", 10000);
  EXPECT_EQ(d.get<std::string>("r.<xmlattr>.x"), "<b>");
  EXPECT_EQ(d.get<std::string>("r.<xmlattr>.y"), "AB");
  // The text of the element is the CDATA content, tags and all, as plain characters. The comment
  // with the same tags adds nothing to it.
  EXPECT_EQ(d.get<std::string>("r"), opened);
  // A self-closing element deep down is fine at the limit.
  std::string nested;
  // Stops short of the limit's own index, so exactly the allowed number of levels is open when the
  // self-closing element comes. The test above goes one further and is refused.
  for (int i = 0; i < limits::document_depth_max; ++i) nested += "<a>";
  nested += "<b/>";
  for (int i = 0; i < limits::document_depth_max; ++i) nested += "</a>";
  EXPECT_NO_THROW(read_document(nested, "t", 10000));
}

}  // namespace
}  // namespace objectstore
