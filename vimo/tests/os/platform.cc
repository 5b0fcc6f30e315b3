/*
 * Checks the system description, first for the running Linux and then from given release strings
 * and os-release files.
 */
#include "vimo/os/platform.hh"

#include <gtest/gtest.h>

#include "vimo/tests/temporary_directory.hh"

TEST(Platform, DescriptionOfThisSystem) {
  const std::string d = vimo::os::platform_description();
  EXPECT_EQ(d.compare(0, 6, "Linux "), 0) << d;
  EXPECT_EQ(d, "Linux " + vimo::os::version_text());
  EXPECT_EQ(vimo::os::platform_name(), "Linux");
}

TEST(Platform, DescribeFromReleaseAndOsRelease) {
  TemporaryDirectory dir;
  write_file(dir / "os-release",
             "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
             "(bookworm)\"\nID=debian\n");
  write_file(dir / "bare", "NAME=Plain\n");
  // The release is cut at its first dash, and PRETTY_NAME wins over NAME. With no file, the
  // parentheses are dropped too.
  EXPECT_EQ(vimo::os::describe_system("6.1.0-18-amd64", "x86_64", (dir / "os-release").string()),
            "6.1.0 (Debian GNU/Linux 12 (bookworm)) x86_64");
  EXPECT_EQ(vimo::os::describe_system("6.1.0", "aarch64", (dir / "bare").string()),
            "6.1.0 (Plain) aarch64");
  EXPECT_EQ(vimo::os::describe_system("6.1.0", "x86_64", (dir / "missing").string()),
            "6.1.0 x86_64");
}
