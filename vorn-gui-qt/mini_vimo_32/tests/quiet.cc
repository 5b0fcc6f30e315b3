// The reduced support library lives inside the file manager's process: its
// errors, assertions and guards behave as the support library's do, but not
// one of them writes a line.

#include <gtest/gtest.h>

#include <cstdlib>

#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/lifetime/finally.hh"

namespace {

TEST(Quiet, FailuresBehaveAsInTheSupportLibraryWithoutWritingALine) {
  ::setenv("VIMO_LOG_LEVEL", "spew", 1);
  testing::internal::CaptureStderr();
  try {
    vimo::check_assert(false, "x == 1", "file.cc", 7);
    ADD_FAILURE() << "no assertion failure";
  } catch (const vimo::AssertError& error) {
    EXPECT_STREQ(error.what(), "assertion 'x == 1' failed at file.cc:7");
  }
  try {
    vimo::format_string("%s and %s", 1);
    ADD_FAILURE() << "no format error";
  } catch (const vimo::Error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("format error with \"%s and %s\": ", 0), 0u);
  }
  bool ran = false;
  {
    vimo::SafeFinally guard([&] {
      ran = true;
      throw vimo::Error("clean-up failed");
    });
  }
  EXPECT_TRUE(ran);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ::unsetenv("VIMO_LOG_LEVEL");
}

TEST(Quiet, ErrorsCarryTheirBacktrace) {
  const vimo::Error error("boom");
  EXPECT_FALSE(error.backtrace().empty());
}

}  // namespace
