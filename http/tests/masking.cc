/*
 * Checks the masking of secrets in logged header values, chosen by header name, and in free text,
 * found by searching for known secrets.
 */
#include "http/request/masking.hh"

#include <gtest/gtest.h>

using namespace http;

TEST(Masking, HeaderValuesThatCarrySecrets) {
  struct Row {
    std::string name, value;
    bool shown;
  };
  for (auto const& row :
       {Row{"Authorization", "Bearer abc", false}, Row{"proxy-authorization", "Basic abc", false},
        Row{"Cookie", "sid=abc", false}, Row{"Set-Cookie", "sid=abc", false},
        Row{"x-amz-security-token", "abc", false}, Row{"X-Client-Secret", "abc", false},
        Row{"range", "bytes=1-2", true}, Row{"Content-Type", "text/plain", true}}) {
    std::string const logged = loggable_header_value(row.name, row.value);
    EXPECT_EQ(logged == row.value, row.shown) << row.name;
    // A hidden value is replaced as a whole, so not even its length or a scheme word such as
    // Bearer remains.
    if (!row.shown) {
      EXPECT_EQ(logged, masked_text);
    }
  }
}

TEST(Masking, SecretsInTextsInEveryEscapedForm) {
  // Holds characters that escaping changes: & < > turn into entities in XML, and + / = & < > into
  // percent codes in a URL. The rows below therefore spell one secret in three ways.
  std::string const token = "Tok+en/=&<1>";
  struct Row {
    std::string text, masked;
  };
  for (auto const& row :
       {Row{"token " + token + " twice " + token, "token [masked] twice [masked]"},
        Row{"<Header>Tok+en/=&amp;&lt;1&gt;</Header>", "<Header>[masked]</Header>"},
        Row{"x-amz-security-token=Tok%2Ben%2F%3D%26%3C1%3E", "x-amz-security-token=[masked]"},
        Row{"nothing secret", "nothing secret"}}) {
    EXPECT_EQ(mask_secrets(row.text, {"", token}), row.masked) << row.text;
  }
  // A secret that contains the placeholder does not loop.
  EXPECT_EQ(mask_secrets("a[masked]b", {"[masked]"}), "a[masked]b");
}
