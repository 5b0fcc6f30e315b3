/*
 * Checks that the status printer writes a distinct name for each number from 0 to 13, and writes
 * nothing for numbers outside that range.
 */
#include "engine/status_names.hh"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

TEST(StatusNames, EachOfTheFourteenHasItsOwnNameAndOthersNone) {
  std::set<std::string> names;
  for (std::int32_t status = 0; status <= 13; ++status) {
    std::ostringstream out;
    engine::print_status(out, status);
    EXPECT_FALSE(out.str().empty()) << status;
    names.insert(out.str());
  }
  // Two statuses sharing a name would leave fewer than 14 entries in the set.
  EXPECT_EQ(names.size(), 14u);
  for (std::int32_t status : {-1, 14, 1000}) {
    std::ostringstream out;
    engine::print_status(out, status);
    EXPECT_TRUE(out.str().empty()) << status;
    EXPECT_EQ(engine::status_name(status), nullptr);
  }
}

}  // namespace
