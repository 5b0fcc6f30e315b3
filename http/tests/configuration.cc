/*
 * Checks which stall limit each way of constructing a configuration gives, and that header edits
 * keep the first value and leave copies alone.
 */
#include "http/settings/configuration.hh"

#include <gtest/gtest.h>

#include "http/request/request.hh"

using http::Configuration;
using http::Proxy;

TEST(Configuration, RequestsHaveAStallLimitUnlessOneIsChosen) {
  struct Row {
    Configuration configuration;
    sched::OptionalDuration stall;
  };
  for (auto const& row : {
           // The last row passes nullopt on purpose: an explicit empty limit must stay empty and
           // not turn into the default.
           Row{Configuration(), http::limits::stall_timeout_default},
           Row{Configuration(std::chrono::seconds(30)), http::limits::stall_timeout_default},
           Row{Configuration({}, std::chrono::seconds(600)), std::chrono::seconds(600)},
           Row{Configuration(std::chrono::seconds(30), std::nullopt), std::nullopt},
       })
    EXPECT_EQ(row.configuration.stall_timeout, row.stall);
}

TEST(Configuration, HeaderAddKeepsFirstAndCopiesAreIndependent) {
  http::Request::Configuration c;
  c.header_add("X-A", "1");
  // Copied while X-A is the only header, so the X-B added to the original later must not raise its
  // size above 1.
  Configuration const before = c;
  c.header_add("X-A", "2");
  c.header_add("X-B", "3");
  EXPECT_EQ(c.headers.at("X-A"), "1");
  EXPECT_EQ(before.headers.size(), 1u);
  c.header_remove("X-A");
  // This name was never added: removing it must change nothing, which leaves X-B alone in the map.
  c.header_remove("X-none");
  EXPECT_EQ(c.headers.count("X-A"), 0u);
  EXPECT_EQ(c.headers.size(), 1u);
}
