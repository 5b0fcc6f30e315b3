/*
 * Checks that Finally and SafeFinally run their action when the scope ends, whether normally or by
 * an exception. They differ when the action itself throws: Finally passes the exception on, while
 * SafeFinally keeps it in, or aborts under real assert.
 */
#include "vimo/lifetime/finally.hh"

#include <gtest/gtest.h>

#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"

namespace {

TEST(Finally, RunsOnNormalExitAndOnException) {
  int runs = 0;
  {
    vimo::Finally guard([&] { ++runs; });
  }
  try {
    vimo::SafeFinally guard([&] { ++runs; });
    throw vimo::Error("leaving");
  } catch (const vimo::Error&) {
  }
  EXPECT_EQ(runs, 2);
}

TEST(Finally, AbortDisarmsForGood) {
  int runs = 0;
  {
    vimo::Finally guard([&] { ++runs; });
    guard.abort();
    guard.abort();
  }
  { vimo::Finally idle; }
  EXPECT_EQ(runs, 0);
}

TEST(Finally, ThrowingActionReachesTheEnclosingHandler) {
  EXPECT_THROW({ vimo::Finally guard([] { throw vimo::Error("cleanup failed"); }); }, vimo::Error);
}

TEST(Finally, SafeFormNeverLetsTheExceptionOut) {
  bool ran = false;
  EXPECT_NO_THROW({
    vimo::SafeFinally guard([&] {
      ran = true;
      throw vimo::Error("cleanup failed");
    });
  });
  EXPECT_TRUE(ran);
}

TEST(FinallyDeathTest, SafeFormAbortsUnderRealAssert) {
  // The threadsafe style starts the test binary anew for the child, and the variable is set inside
  // the death statement, so this process keeps its environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ::setenv(vimo::real_assert_variable, "1", 1);
        vimo::SafeFinally guard([] { throw vimo::Error("cleanup failed"); });
      },
      "safe finally threw: cleanup failed");
}

}  // namespace
