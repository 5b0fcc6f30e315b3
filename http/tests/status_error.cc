/*
 * Pins down StatusError equality: the code decides it, while the message serves only what().
 */
#include "vimo/http/status_error.hh"

#include <gtest/gtest.h>

TEST(StatusError, EqualByCodeAlone) {
  vimo::http::StatusError const a(404, "one"), b(404, "two"), c(500, "one");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a.code(), 404);
  EXPECT_STREQ(a.what(), "one");
}
