// The records waiting for the interface's poll are bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/limits.hh"
#include "state_fixture.hh"

namespace {

class Deliveries : public engine_test::StateFixture {};

engine::User user(std::uint32_t id, const std::string& name) {
  return engine::User(id, false, name, "", "key", false, false, false, boost::none, boost::none,
                      boost::none);
}

TEST_F(Deliveries, AFullQueueKeepsTheNewestOfEachRecordAndDropsTheRest) {
  with_state([&](engine::State& state) {
    std::vector<std::string> seen;
    state.add_callback<engine::User>(
        [&](const engine::User& u) { seen.push_back(std::to_string(u.id) + " " + u.name); });
    const std::uint32_t max = engine::limits::deliveries_max;
    for (std::uint32_t id = 1; id <= max; ++id) state.deliver(user(id, "first"));
    EXPECT_EQ(max, state.deliveries.size());
    // Full: a new user is dropped, a user already waiting is replaced in its place.
    state.deliver(user(max + 1, "first"));
    state.deliver(user(7, "second"));
    EXPECT_EQ(max, state.deliveries.size());
    EXPECT_EQ(1u, state.dropped_deliveries);
    state.run_deliveries();
    ASSERT_EQ(max, seen.size());
    EXPECT_EQ("7 second", seen[6]);
    EXPECT_EQ(std::to_string(max) + " first", seen.back());
    // Drained, the queue takes records again.
    state.deliver(user(max + 1, "again"));
    state.run_deliveries();
    EXPECT_EQ(std::to_string(max + 1) + " again", seen.back());
  });
}

}  // namespace
