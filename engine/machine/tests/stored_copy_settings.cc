/*
 * Checks with tables of texts how the settings for the delay and the limit of a stored copy become
 * numbers, and what an absent or unusable text gives.
 */
#include "engine/machine/stored_copy_settings.hh"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include "server/wire_names.hh"

namespace {

using engine::machine::SettingsMap;
using engine::machine::stored_copy_delay;
using engine::machine::stored_copy_limit;
using engine::machine::stored_copy_limit_default;

// Leading blanks and a plus sign are accepted, and what follows the digits is dropped. Negative
// numbers, texts without digits and numbers beyond 64 bits count as absent, while 0 is a delay of
// its own.
TEST(StoredCopySettings, TheDelayIsTheLeadingNumberAndNothingElseCounts) {
  struct Case {
    const char* text;  // null: absent
    boost::optional<std::int64_t> delay;
  } cases[] = {
      {nullptr, boost::none}, {"0", 0},          {"600", 600},
      {"-1", boost::none},    {"12abc", 12},     {"  +7", 7},
      {"abc", boost::none},   {"", boost::none}, {"99999999999999999999", boost::none},
  };
  for (const auto& c : cases) {
    SettingsMap settings{{"service", "local"}};
    // A null text leaves the key out altogether, which is a different case from an empty text.
    if (c.text) settings[server::wire::text::setting_stored_copy_delay] = c.text;
    EXPECT_EQ(stored_copy_delay(settings), c.delay) << (c.text ? c.text : "(absent)");
  }
}

// Unlike the delay, a limit of 0 is not taken as a value: it gives the default, as a negative one
// does.
TEST(StoredCopySettings, TheLimitFallsBackToItsDefault) {
  struct Case {
    const char* text;
    std::int64_t limit;
  } cases[] = {
      {nullptr, stored_copy_limit_default}, {"5000", 5000},
      {"0", stored_copy_limit_default},     {"-3", stored_copy_limit_default},
      {"x", stored_copy_limit_default},
  };
  for (const auto& c : cases) {
    SettingsMap settings;
    if (c.text) settings[server::wire::text::setting_stored_copy_limit] = c.text;
    EXPECT_EQ(stored_copy_limit(settings), c.limit) << (c.text ? c.text : "(absent)");
  }
}

}  // namespace
