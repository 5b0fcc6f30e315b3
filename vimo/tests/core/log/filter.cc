/*
 * Checks how a filter string turns into a level per component, how names match patterns, and how
 * the tag registry treats duplicates. The filter tests build a CaptureLogger and ask it for
 * component_level; nothing is logged. That call also feeds the component width, so the order of
 * calls matters in the width test.
 */
#include "vimo/core/log/logger.hh"

#include <gtest/gtest.h>

#include <cstdlib>

#include "capture_logger.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log/pattern.hh"
#include "vimo/core/log/settings.hh"
#include "vimo/core/log/tag.hh"

namespace {

using vimo::log::testing::CaptureLogger;

TEST(LogFilter, LastMatchingItemWins) {
  struct Case {
    const char* filter;
    const char* component;
    vimo::log::Level level;
  } cases[] = {
      {"", "net.Socket", 1},
      {"trace", "net.Socket", 2},
      {"trace,net*:debug", "net.Socket", 3},
      {"trace,net*:debug", "http.Request", 2},
      {"trace,net*:debug,none", "net.Socket", 0},
      {" net* : debug ", "network", 3},
      {"NET.*:spew", "net.socket", 4},
      {"net:spew", "net.Socket", 1},  // the pattern covers the whole name
      {"net.?ocket:trace", "net.Socket", 2},
      {"*.json:none", "vimo.json", 0},
  };
  // Items apply from left to right and the last match decides: under "trace,net*:debug,none"
  // net.Socket goes to 2, 3 and then 0. An item without a pattern covers all components, and a
  // component that no item matches stays at level 1.
  for (const auto& c : cases) {
    CaptureLogger logger(c.filter);
    EXPECT_EQ(logger.component_level(c.component), c.level) << c.filter << " / " << c.component;
  }
}

TEST(LogFilter, MalformedItemsAreRefused) {
  for (const char* filter : {"loud", "trace,", ",trace", "trace,,debug", " ", "net*:"}) {
    EXPECT_THROW(CaptureLogger logger(filter), vimo::Exception) << '"' << filter << '"';
  }
}

TEST(LogFilter, VariableReplacesTheGivenFilterEvenWhenEmpty) {
  ::setenv(vimo::log::settings::filter, "", 1);
  // The second argument makes the logger read the variable. Set but empty, it still displaces
  // "debug", so x gets level 1 instead of 3.
  CaptureLogger emptied("debug", true);
  EXPECT_EQ(emptied.component_level("x"), 1);
  ::setenv(vimo::log::settings::filter, "x:spew", 1);
  CaptureLogger replaced("debug", true);
  EXPECT_EQ(replaced.component_level("x"), 4);
  EXPECT_EQ(replaced.component_level("y"), 1);
  ::unsetenv(vimo::log::settings::filter);
}

TEST(LogFilter, ComponentWidthCountsShownComponentsOnce) {
  CaptureLogger logger("hidden*:none");
  logger.component_level("abc");
  logger.component_level("hidden-long-name");
  // The hidden name has 16 characters but level 0, so it does not widen the column beyond "abc".
  EXPECT_EQ(logger.component_width(), 3u);
  logger.component_level("abcdef");
  EXPECT_EQ(logger.component_width(), 6u);
}

TEST(LogPattern, MatchesWholeNamesWithoutCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "", true},         {"*", "anything", true},
      {"a*c", "abbbc", true},  {"a*c", "abcd", false},
      {"?", "", false},        {"a?c", "aXc", true},
      {"*b*", "abc", true},    {"**", "x", true},
      {"ABC", "abc", true},    {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "acb", false}, {"", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vimo::log::matches(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

struct ExtraTag : vimo::log::Tag {
  std::string name() const override { return "xtr"; }
  std::string content() const override { return ""; }
};

TEST(LogTags, SecondTagOfATypeIsDropped) {
  int signalled = 0;
  auto connection = vimo::log::tag_registered().connect([&](vimo::log::Tag*) { ++signalled; });
  const auto before = vimo::log::tags().size();
  vimo::log::register_tag(std::make_unique<ExtraTag>());
  vimo::log::register_tag(std::make_unique<ExtraTag>());
  vimo::log::register_tag(std::make_unique<vimo::log::ProcessIdTag>());
  // ProcessIdTag is expected to be registered already, so of the three calls just the first
  // ExtraTag adds a tag and fires the signal.
  EXPECT_EQ(vimo::log::tags().size(), before + 1);
  EXPECT_EQ(signalled, 1);
  // The handler refers to a local variable, so it must be disconnected before the test returns.
  connection.disconnect();
}

}  // namespace
