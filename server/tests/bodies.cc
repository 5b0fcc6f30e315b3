// What log lines show of request paths and answer bodies.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/client/bodies.hh"
#include "server/limits.hh"

// Parameters such as a user's address must stay out of the logs. Queries are cut off, and an
// unrecognized path under /api/ shrinks to "/api/...", while "/short" stays whole.
TEST(LogForms, PathsShowTheirPatternNotTheirParameters) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"/api/self", "/api/self"},
      {"/api/users/ada%40example.org", "/api/users/{user}"},
      {"/api/users_by_key/a%2Fb%20c%3F%23", "/api/users_by_key/{key}"},
      {"/api/transaction/t1/full", "/api/transaction/{transaction}/{word}"},
      {"/api/link_list/0/10", "/api/link_list/{first}/{second}"},
      {"/api/link_list/0/10/all", "/api/link_list/{first}/{second}/all"},
      {"/api/user_search?q=ada&first=1", "/api/user_search"},
      {"/api/unknown/secret/path", "/api/..."},
      {"/short", "/short"},
  };
  for (const auto& row : rows) EXPECT_EQ(server::loggable_path(row.first), row.second) << row.first;
}

TEST(LogForms, BodiesAreEscapedAndCut) {
  // A backslash is doubled so that it cannot be mistaken for an escape; the two UTF-8 bytes of the
  // last letter pass unchanged.
  EXPECT_EQ(server::loggable_body("a\nb\\c\x01\x7f\xc3\xa4"), "a\\x0ab\\\\c\\x01\\x7f\xc3\xa4");
  std::string const long_body(server::limits::logged_body_bytes + 50, 'x');
  std::string const shown = server::loggable_body(long_body);
  // The limit plus 50 bytes keeps exactly the limit, and the suffix counts the 50 dropped.
  EXPECT_EQ(shown, std::string(server::limits::logged_body_bytes, 'x') + "... (50 more bytes)");
}
