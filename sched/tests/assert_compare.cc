/*
 * Checks that the comparison assertions stay silent when they hold, and that on failure the error
 * text carries the expressions, and for the ordering check also both values and the source
 * position.
 */
#include "vimo/core/assert_compare.hh"

#include <gtest/gtest.h>

#include <string>

namespace vimo {
namespace {

TEST(AssertCompare, PassingChecksDoNothing) {
  int x = 0;
  int* some = &x;
  int* none = nullptr;
  EXPECT_NO_THROW(VIMO_ASSERT_NOT_NULL(some));
  EXPECT_NO_THROW(VIMO_ASSERT_NULL(none));
  // Equal values of different widths must pass.
  EXPECT_NO_THROW(VIMO_ASSERT_NOT_LESS(std::uint32_t(5), std::uint64_t(5)));
}

TEST(AssertCompare, FailuresNameBothExpressionsAndValues) {
  struct Case {
    std::uint32_t value;
    std::uint64_t limit;
  };
  // The second pair straddles the 32-bit limit: cut to 32 bits, 4294967296 would become 0, the
  // check would pass and nothing would be thrown.
  for (Case c : {Case{0, 1}, Case{4294967295u, 4294967296ull}}) {
    try {
      assert_not_less(c.value, c.limit, "have", "need", "file.cc", 7);
      // Reached only when the assertion failed to throw.
      ADD_FAILURE() << c.value;
    } catch (const AssertError& e) {
      const std::string text = e.what();
      EXPECT_NE(std::string::npos, text.find("have"));
      EXPECT_NE(std::string::npos, text.find("need"));
      EXPECT_NE(std::string::npos, text.find(std::to_string(c.value)));
      EXPECT_NE(std::string::npos, text.find(std::to_string(c.limit)));
      EXPECT_NE(std::string::npos, text.find("file.cc:7"));
    }
  }
  int* none = nullptr;
  try {
    VIMO_ASSERT_NOT_NULL(none);
    ADD_FAILURE();
  } catch (const AssertError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("none"));
  }
}

}  // namespace
}  // namespace vimo
