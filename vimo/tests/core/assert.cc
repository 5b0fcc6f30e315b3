/*
 * Checks what a failed assertion does: it throws AssertError with a fixed text, or ends the
 * process when an environment variable asks for that. Message arguments must stay unevaluated
 * while the condition holds.
 */
#include "vimo/core/assert.hh"

#include <gtest/gtest.h>

#include <cstdlib>

#include "vimo/core/exception.hh"

namespace {

TEST(Assert, TrueConditionDoesNothing) {
  EXPECT_NO_THROW(vimo::check_assert(true, "x", "f.cc", 1));
  EXPECT_NO_THROW(VIMO_ASSERT(1 + 1 == 2));
}

TEST(Assert, FailureRaisesAssertErrorWithExactText) {
  try {
    vimo::check_assert(false, "a == b", "file.cc", 42);
    // FAIL() returns from the test and throws nothing, so the handlers below see only what
    // check_assert raised.
    FAIL();
  } catch (const vimo::Exception&) {
    FAIL() << "an assertion is not a vimo::Exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "assertion 'a == b' failed at file.cc:42");
  }
  try {
    vimo::unreachable();
  } catch (const vimo::AssertError& e) {
    EXPECT_STREQ(e.what(), "assertion 'unreachable code reached' failed at :0");
  }
}

TEST(Assert, MessageFormOnlyFormatsOnFailure) {
  int formatted = 0;
  auto count = [&] { return ++formatted; };
  VIMO_ASSERT_MSG(true, "%s", count());
  EXPECT_EQ(formatted, 0);
  EXPECT_THROW(VIMO_ASSERT_MSG(false, "count %s", count()), vimo::AssertError);
  EXPECT_EQ(formatted, 1);
}

TEST(Assert, FailureInsideAHandlerStillThrows) {
  try {
    throw vimo::Error("being handled");
  } catch (...) {
    EXPECT_THROW(VIMO_ASSERT(false), vimo::AssertError);
  }
}

TEST(AssertDeathTest, RealAssertAbortsEvenWhenEmpty) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, so neither the variable set there nor the abort reaches
  // the other tests.
  EXPECT_DEATH(
      {
        ::setenv(vimo::real_assert_variable, "", 1);
        VIMO_ASSERT(2 < 1);
      },
      "assertion '2 < 1' failed");
}

}  // namespace
