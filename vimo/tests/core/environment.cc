/*
 * Takes one variable from absent through empty to set, and checks that the vimo::os calls keep
 * absent and empty apart. Both tests use the same variable and unset it at the end, because the
 * environment belongs to the whole process.
 */
#include "vimo/core/environment.hh"

#include <gtest/gtest.h>

#include <unistd.h>

#include "vimo/core/exception.hh"

namespace {

constexpr const char* name = "VIMO_TEST_ENVIRONMENT";

TEST(Environment, ReadsSetsAndRemoves) {
  vimo::os::unsetenv(name);
  vimo::os::unsetenv(name);  // removing an absent variable succeeds
  EXPECT_FALSE(vimo::os::inenv(name));
  EXPECT_EQ(vimo::os::getenv(name, "fallback"), "fallback");
  EXPECT_THROW(vimo::os::getenv_or_throw(name), vimo::os::KeyError);

  EXPECT_EQ(vimo::os::setenv(name, "", true), "");
  EXPECT_TRUE(vimo::os::inenv(name));
  EXPECT_EQ(vimo::os::getenv(name, "fallback"), "");

  // Without overwrite, the empty value counts as present and stays; the return value is what now
  // holds.
  EXPECT_EQ(vimo::os::setenv(name, "new", false), "");
  EXPECT_EQ(vimo::os::setenv(name, "new", true), "new");
  EXPECT_EQ(vimo::os::getenv_or_throw(name), "new");
  vimo::os::unsetenv(name);
}

TEST(Environment, WholeEnvironmentSplitsAtTheFirstEquals) {
  vimo::os::setenv(name, "a=b=c", true);
  const auto all = vimo::os::environ();
  ASSERT_EQ(all.count(name), 1u);
  EXPECT_EQ(all.at(name), "a=b=c");
  vimo::os::unsetenv(name);
  EXPECT_EQ(vimo::process_id(), static_cast<int>(::getpid()));
}

}  // namespace
