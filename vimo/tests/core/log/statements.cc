#include "vimo/core/log.hh"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

#include "capture_logger.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log/verbatim.hh"
#include "vimo/core/printable.hh"

VIMO_LOG_COMPONENT("test.statements");

namespace {

using vimo::log::testing::InstalledCapture;

std::vector<std::pair<std::string, int>> texts(
    const std::vector<vimo::log::testing::Record>& records) {
  std::vector<std::pair<std::string, int>> result;
  for (const auto& r : records) result.emplace_back(r.text, r.depth);
  return result;
}

TEST(LogStatements, ScopesNestAndUnwind) {
  InstalledCapture capture("test.*:trace");
  try {
    VIMO_LOG_SCOPE(2, "outer %s", 1);
    VIMO_LOG(1, "inside");
    {
      VIMO_LOG_SCOPE(2, "inner");
      VIMO_WARNING("deeper");
      throw vimo::Error("leaving");
    }
  } catch (const vimo::Error&) {
  }
  VIMO_ERROR("after");
  using P = std::pair<std::string, int>;
  EXPECT_EQ(
      texts(capture.records()),
      (std::vector<P>{{"outer 1", 0}, {"inside", 1}, {"inner", 1}, {"deeper", 2}, {"after", 0}}));
  EXPECT_EQ(capture.records()[3].type, vimo::log::warning);
  EXPECT_EQ(capture.records()[4].type, vimo::log::error);
}

TEST(LogStatements, HiddenStatementsNeitherFormatNorNest) {
  InstalledCapture capture;
  int evaluated = 0;
  {
    VIMO_LOG_SCOPE(2, "hidden %s", ++evaluated);
    VIMO_LOG(3, "hidden %s", ++evaluated);
    VIMO_LOG(1, "shown");
  }
  EXPECT_EQ(evaluated, 0);
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].depth, 0);
}

TEST(LogStatements, FailedFormattingLeavesTheDepthAlone) {
  InstalledCapture capture;
  EXPECT_THROW(VIMO_LOG(1, "%s %s", 1), vimo::Exception);
  VIMO_LOG(1, "next");
  ASSERT_FALSE(capture.records().empty());
  EXPECT_EQ(capture.records().back().depth, 0);
  // The formatter reported its own failure as an error first.
  EXPECT_EQ(capture.records().front().type, vimo::log::error);
}

TEST(LogStatements, ReplacingTheLoggerKeepsOpenScopes) {
  auto first = std::make_unique<InstalledCapture>();
  VIMO_LOG_SCOPE(1, "open");
  InstalledCapture second;
  VIMO_LOG(1, "nested");
  ASSERT_EQ(second.records().size(), 1u);
  EXPECT_EQ(second.records()[0].depth, 1);
}

TEST(LogStatements, EachThreadHasItsOwnDepth) {
  InstalledCapture capture;
  VIMO_LOG_SCOPE(1, "main scope");
  std::thread([] { VIMO_LOG(1, "other thread"); }).join();
  EXPECT_EQ(capture.records().back().depth, 0);
}

// A name that prints itself, as the system's records do.
struct Named : vimo::Printable {
  std::string name;
  explicit Named(std::string n) : name(std::move(n)) {}
  void print(std::ostream& out) const override { out << "person " << name; }
};

// Text from outside (a peer's name, a service's message) is one line in
// the log, in its own order: every character that breaks or reorders a line
// is written as an escape, whatever the argument's type; the statement's own
// text, numbers and ordinary text stay as they are.
TEST(LogStatements, ArgumentsCannotSplitOrReorderALine) {
  struct Case {
    std::string text;
    std::string logged;
  };
  const Case cases[] = {
      {"Ada Lovelace", "Ada Lovelace"},
      {"Ada\nLovelace", "Ada\\nLovelace"},
      {"Ada\n[engine.State] signed out", "Ada\\n[engine.State] signed out"},
      {"Ada\r\nB\tC", "Ada\\r\\nB\\tC"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"esc\x1b[2Jbell\x07"
       "del\x7f",
       "esc\\x1b[2Jbell\\x07del\\x7f"},
      {"next\xc2\x85line", "next\\u0085line"},
      {"line\xe2\x80\xa8para\xe2\x80\xa9", "line\\u2028para\\u2029"},
      {"invoice\xe2\x80\xaetxt.exe", "invoice\\u202etxt.exe"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u202a\\u202b\\u202c\\u202d"},
      {"\xe2\x81\xa6x\xe2\x81\xa7y\xe2\x81\xa8z\xe2\x81\xa9", "\\u2066x\\u2067y\\u2068z\\u2069"},
      {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u200e\\u200f\\u061c"},
      // Letters outside ASCII, and bytes that are not UTF-8, stay.
      {"Jos\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "Jos\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},
      {"bad\xff\xc2", "bad\xff\xc2"},
  };
  InstalledCapture capture;
  for (const Case& c : cases) {
    const Named named(c.text);
    VIMO_LOG(1, "name %s", c.text);
    VIMO_LOG(1, "name %s", c.text.c_str());
    VIMO_LOG(1, "%s", named);
    const auto& records = capture.records();
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ("name " + c.logged, records[records.size() - 3].text) << c.logged;
    // A C string ends at its NUL.
    if (c.text.find('\0') == std::string::npos) {
      EXPECT_EQ("name " + c.logged, records[records.size() - 2].text) << c.logged;
    }
    EXPECT_EQ("person " + c.logged, records.back().text) << c.logged;
  }
  // The statement's own text keeps its line breaks; numbers keep their
  // format, text its width.
  VIMO_LOG(1, "two\nlines %d %x %.2f [%5s] %s %s", 7, 255, 1.5, "a\nb", 'x', '\n');
  EXPECT_EQ("two\nlines 7 ff 1.50 [ a\\nb] x \\n", capture.records().back().text);
  // The system's own text of several lines (a backtrace) keeps them.
  VIMO_LOG(1, "at %s", vimo::log::verbatim(std::string("one\ntwo")));
  EXPECT_EQ("at one\ntwo", capture.records().back().text);
}

}  // namespace
