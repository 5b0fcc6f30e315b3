#include "engine/config/configuration.hh"

#include <gtest/gtest.h>

#include "engine/config/private_files.hh"
#include "engine/error.hh"

namespace {

TEST(Configuration, FlagAndPortSpellings) {
  struct Flag {
    const char* text;
    int expected;  // -1: refused
  };
  for (const Flag& f :
       {Flag{"0", 0}, Flag{"1", 1}, Flag{"00001", 1}, Flag{"+1", 1}, Flag{"+001", 1}, Flag{"-0", 0},
        Flag{"-00", 0}, Flag{"2", -1}, Flag{"-1", -1}, Flag{"10", -1}, Flag{"yes", -1},
        Flag{"+", -1}, Flag{" 1", -1}, Flag{"", -1}}) {
    SCOPED_TRACE(f.text);
    if (f.expected < 0)
      EXPECT_THROW(engine::parse_flag("V", f.text), engine::ConfigurationError);
    else
      EXPECT_EQ(engine::parse_flag("V", f.text), f.expected == 1);
  }
  for (const char* bad :
       {"", "0", "65536", "70000", "12a", "+80", "-1", " 80", "4294967377", "000000080"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(engine::parse_port("V", bad), engine::ConfigurationError);
  }
  EXPECT_EQ(engine::parse_port("V", "1"), 1);
  EXPECT_EQ(engine::parse_port("V", "08080"), 8080);
  EXPECT_EQ(engine::parse_port("V", "65535"), 65535);
}

TEST(Configuration, PathIdentifiersAreRestricted) {
  for (const char* bad : {"../x", "", "a/b", ".", "..", "a b", "x\n", "\xc3\xa9"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(engine::check_path_identifier("user id", bad), engine::InvalidIdentifier);
  }
  EXPECT_THROW(engine::check_path_identifier("user id", std::string(129, 'a')),
               engine::InvalidIdentifier);
  EXPECT_EQ(engine::check_path_identifier("user id", "Ab-9_z"), "Ab-9_z");
}

}  // namespace
