/*
 * Checks the printed form of proxy settings and of each proxy kind, including a number that names
 * none.
 */
#include "http/settings/proxy.hh"

#include <sstream>

#include <gtest/gtest.h>

using http::Proxy;

TEST(Proxy, PrintsKindHostAndPortNeverCredentials) {
  EXPECT_EQ(Proxy().stringify(), "Proxy(none, :0)");
  const Proxy p(Proxy::Type::socks, "proxy.example", 1080, "alice", "s3cret!");
  const std::string printed = p.stringify();
  EXPECT_EQ(printed, "Proxy(socks, proxy.example:1080)");
  EXPECT_EQ(printed.find("alice"), std::string::npos);
  EXPECT_EQ(printed.find("s3cret"), std::string::npos);
  // The password is left out of the printed form only; the field still holds it.
  EXPECT_EQ(p.password, "s3cret!");
}

TEST(Proxy, TypeNames) {
  struct Row {
    Proxy::Type type;
    std::string name;
  };
  // The enum's underlying type is int32_t, so casting 7 to it is well defined and reaches the
  // fallback text.
  for (const auto& row : {Row{Proxy::Type::none, "none"}, Row{Proxy::Type::http, "http"},
                          Row{Proxy::Type::https, "https"}, Row{Proxy::Type::socks, "socks"},
                          Row{static_cast<Proxy::Type>(7), "unknown proxy type(7)"}}) {
    std::ostringstream out;
    out << row.type;
    EXPECT_EQ(out.str(), row.name);
  }
}
