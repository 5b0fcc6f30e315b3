/*
 * Checks how Version prints and that its order goes from the first component to the last.
 */
#include "vimo/ids/version.hh"

#include <gtest/gtest.h>

namespace {

TEST(Version, PrintsDecimalComponents) {
  EXPECT_EQ(vimo::Version(1, 2, 3).stringify(), "1.2.3");
  EXPECT_EQ(vimo::Version().stringify(), "0.0.0");
  EXPECT_EQ(vimo::Version(255, 0, 10).stringify(), "255.0.10");
}

TEST(Version, OrdersComponentByComponentAsUnsigned) {
  struct Case {
    // Each row has the smaller version first. The row with 100 and 200 needs unsigned components:
    // as a signed byte 200 would be -56 and sort below 100.
    vimo::Version a, b;
  } ascending[] = {{{1, 9, 9}, {2, 0, 0}},
                   {{1, 2, 3}, {1, 2, 4}},
                   {{100, 0, 0}, {200, 0, 0}},
                   {{0, 8, 8}, {0, 8, 9}}};
  for (const auto& c : ascending) {
    EXPECT_LT(c.a, c.b);
    EXPECT_GT(c.b, c.a);
    EXPECT_FALSE(c.b < c.a);
    EXPECT_NE(c.a, c.b);
  }
  const vimo::Version v(1, 2, 3);
  EXPECT_FALSE(v < v);
  EXPECT_FALSE(v > v);
  EXPECT_EQ(v, vimo::Version(1, 2, 3));
}

}  // namespace
