#include "http/configuration.hh"

#include <gtest/gtest.h>

#include "http/request.hh"

using http::Configuration;
using http::Proxy;

TEST(Configuration, DefaultsAndConstructor) {
  Configuration const c(std::chrono::seconds(5), std::chrono::seconds(2), 0,
                        Proxy(Proxy::Type::http, "p", 8080, "u", "pw"));
  EXPECT_EQ(c.timeout, std::chrono::seconds(5));
  EXPECT_EQ(c.stall_timeout, std::chrono::seconds(2));
  EXPECT_EQ(c.version, 0);
  ASSERT_TRUE(c.proxy);
  EXPECT_EQ(c.proxy->host, "p");
  EXPECT_FALSE(c.stream);
  EXPECT_FALSE(c.expected_status);
  EXPECT_TRUE(c.ssl_verify_host);
  EXPECT_TRUE(c.cookies.empty());
  EXPECT_TRUE(c.headers.empty());
  EXPECT_FALSE(Configuration().proxy);
}

TEST(Configuration, HeaderAddKeepsFirstAndCopiesAreIndependent) {
  http::Request::Configuration c;
  c.header_add("X-A", "1");
  Configuration const before = c;
  c.header_add("X-A", "2");
  c.header_add("X-B", "3");
  EXPECT_EQ(c.headers.at("X-A"), "1");
  EXPECT_EQ(before.headers.size(), 1u);
  c.header_remove("X-A");
  c.header_remove("X-none");
  EXPECT_EQ(c.headers.count("X-A"), 0u);
  EXPECT_EQ(c.headers.size(), 1u);
}
