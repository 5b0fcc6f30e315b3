// Escaping, method names, status codes and progress records.
#include "http/request/escaped_string.hh"

#include <sstream>

#include <gtest/gtest.h>

#include "http/method.hh"
#include "http/request/curl_service.hh"
#include "http/request/request.hh"
#include "http/request/utility.hh"
#include "http/status_code.hh"

using namespace http;

// Each row is checked in both directions. Escaping works byte by byte with uppercase hex digits,
// so the two bytes C3 A9 become %C3%A9, and a space becomes %20 rather than a plus.
TEST(Escape, Table) {
  struct Row {
    std::string raw, escaped;
  };
  for (auto const& row :
       {Row{"", ""}, Row{" ", "%20"}, Row{"/", "%2F"}, Row{"aZ09-._~", "aZ09-._~"},
        Row{"a/b c", "a%2Fb%20c"}, Row{"\xC3\xA9", "%C3%A9"}, Row{"a+b&c=d", "a%2Bb%26c%3Dd"}}) {
    EXPECT_EQ(escape(row.raw), row.escaped) << row.raw;
    EXPECT_EQ(EscapedString(row.raw).escaped(), row.escaped);
    EXPECT_EQ(EscapedString(row.raw).stringify(), row.escaped);
    EXPECT_EQ(unescape(row.escaped), row.raw);
  }
}

TEST(Escape, UnescapeKeepsPlusAndStopsAtZero) {
  EXPECT_EQ(unescape("a+b"), "a+b");
  // %00 decodes to a zero byte, and the result ends there, so the y after it is lost.
  EXPECT_EQ(unescape("x%00y"), "x");
  // %zz has no hex digits and %4 has only one, so both stay as they are.
  EXPECT_EQ(unescape("%zz%4"), "%zz%4");
}

TEST(Escape, XmlText) {
  EXPECT_EQ(xml_escape("a<&>'\"b"), "a&lt;&amp;&gt;&apos;&quot;b");
  EXPECT_EQ(xml_escape("plain"), "plain");
}

TEST(Method, Names) {
  std::ostringstream out;
  out << DELETE << "|" << GET << "|" << POST << "|" << PUT;
  EXPECT_EQ(out.str(), "DELETE|GET|POST|PUT");
}

TEST(StatusCode, ReasonPhrasesAndHash) {
  auto text = [](int code) {
    std::ostringstream out;
    out << static_cast<StatusCode>(code);
    return out.str();
  };
  EXPECT_EQ(text(200), "OK");
  EXPECT_EQ(text(404), "Not Found");
  EXPECT_EQ(text(306), "Unused");
  EXPECT_EQ(text(505), "HTTP Version Not Supported");
  EXPECT_EQ(text(418), "unknown(418)");
  int named = 0;
  // rfind from position 0 can match only at the start: it gives 0 for an unnamed code and npos for
  // a named one, which adds 1.
  for (int code = 100; code < 600; ++code) named += text(code).rfind("unknown(", 0) != 0;
  // Naming a further code between 100 and 599 changes this count.
  EXPECT_EQ(named, 41);
  EXPECT_EQ(std::hash<StatusCode>()(StatusCode::NotFound), 404u);
}

TEST(Progress, EqualityAndPrint) {
  Request::Progress const a(1, 2, 3, 4);
  EXPECT_EQ(a, Request::Progress(1, 2, 3, 4));
  EXPECT_NE(a, Request::Progress(1, 2, 3, 5));
  // The first two arguments print as the down pair, the last two as the up pair.
  EXPECT_EQ(a.stringify(), "Progress(down 1/2, up 3/4)");
}

TEST(CurlService, PollNames) {
  std::set<std::string> names;
  for (int what : {CURL_POLL_NONE, CURL_POLL_IN, CURL_POLL_OUT, CURL_POLL_INOUT, CURL_POLL_REMOVE})
    names.insert(poll_name(what));
  // The set drops duplicates, so five entries mean that no two poll constants share a name.
  EXPECT_EQ(names.size(), 5u);
}
