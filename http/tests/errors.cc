/*
 * Checks that the curl errors keep their URL and text, that the subclasses are caught as their
 * base, and which texts and limits they carry.
 */
#include "http/errors.hh"

#include <curl/curl.h>
#include <gtest/gtest.h>

using namespace http;

TEST(CurlError, CarriesUrlAndErrorAndSubclassesAreCaughtAsIt) {
  CurlError const e("http://h/x", "boom");
  EXPECT_EQ(e.url(), "http://h/x");
  EXPECT_EQ(e.error(), "boom");
  EXPECT_NE(std::string(e.what()).find("http://h/x"), std::string::npos);
  EXPECT_NE(std::string(e.what()).find("boom"), std::string::npos);

  // The auto parameter keeps the argument's own type, so the subclass itself is thrown and the
  // handler matches only through inheritance.
  auto caught = [](auto thrown) {
    try {
      throw thrown;
    } catch (const CurlError& e) {
      return e.url();
    }
  };
  EXPECT_EQ(caught(EmptyReplyError("u1")), "u1");
  EXPECT_EQ(caught(ResolveError("u2")), "u2");
  EXPECT_EQ(caught(TimeoutError("u3", std::chrono::seconds(1))), "u3");
  EXPECT_EQ(caught(TooLargeError("u4", 10)), "u4");
}

TEST(CurlError, SubclassTexts) {
  EXPECT_EQ(EmptyReplyError("u").error(), curl_easy_strerror(CURLE_GOT_NOTHING));
  EXPECT_EQ(ResolveError("u").error().size(), 18u);
  TimeoutError const t("u", std::chrono::seconds(300));
  // The count is in microseconds: 300 seconds are 300000000, and the error text shows them as
  // 00:05:00.
  EXPECT_EQ(t.timeout().count(), 300000000);
  EXPECT_NE(t.error().find("00:05:00"), std::string::npos) << t.error();
  EXPECT_EQ(TooLargeError("u", 1024).limit(), 1024u);
}
