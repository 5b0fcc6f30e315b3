/*
 * Checks the state names from both sides: the whole range has distinct names with nothing beyond
 * it, and chosen numbers keep their exact spelling.
 */
#include "engine/transactions/status_names.hh"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace {

TEST(StatusNames, EachOfTheFourteenHasItsOwnNameAndOthersNone) {
  std::set<std::string> names;
  for (std::int32_t status = 0; status <= 13; ++status) {
    std::ostringstream out;
    engine::print_status(out, status);
    EXPECT_FALSE(out.str().empty()) << status;
    // The set drops duplicates, so a size of 14 proves that no two states share a name.
    names.insert(out.str());
  }
  EXPECT_EQ(names.size(), 14u);
  for (std::int32_t status : {-1, 14, 1000}) {
    std::ostringstream out;
    engine::print_status(out, status);
    EXPECT_TRUE(out.str().empty()) << status;
    EXPECT_EQ(engine::status_name(status), nullptr);
  }
}

TEST(StatusNames, TheStatesTheMachinesSetHaveTheirNames) {
  // States 1, 2 and 4 are not spelled out here; the test above still requires them to have names.
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "new"},      {3, "waiting_upload"}, {5, "transferring"},   {6, "stored"},
      {7, "finished"}, {8, "failed"},         {9, "canceled"},       {10, "rejected"},
      {11, "deleted"}, {12, "paused"},        {13, "quota_exceeded"}};
  for (const auto& [status, name] : cases) EXPECT_STREQ(engine::status_name(status), name);
}

}  // namespace
