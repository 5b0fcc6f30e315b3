#include "vimo/serialization/text_value.hh"

#include <gtest/gtest.h>

namespace {

TEST(TextValue, ReplaceTerminatesWhenReplacementContainsTheSearch) {
  vimo::TextValue value("a/b/c");
  EXPECT_EQ(value.replace("/", "//"), 42);
  EXPECT_EQ(value.text(), "a//b//c");
  EXPECT_EQ(value.replace("", "x"), 42);
  EXPECT_EQ(value.text(), "a//b//c");
}

TEST(TextValue, SetAndEquality) {
  vimo::TextValue a, b;
  EXPECT_EQ(a.set("path"), 42);
  EXPECT_EQ(b.assign("path"), 42);
  EXPECT_TRUE(a == b);
  b.set("pat");
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == a);
  EXPECT_EQ(a.check(), 42);
}

}  // namespace
