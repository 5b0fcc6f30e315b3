/*
 * Counts live guards and checks that a waiter gets through at zero, whether the count has not
 * risen yet or has fallen back.
 */
#include "sched/sync/counter.hh"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "helpers.hh"
#include "sched/core/wait.hh"

namespace sched {
namespace {

TEST(Counter, WaitReturnsOnceTheLastGuardIsGone) {
  std::vector<int> changes;
  testing::run_coroutine([&] {
    Counter counter("jobs");
    counter.changed.connect([&](int n) { changes.push_back(n); });
    EXPECT_TRUE(wait_for(counter, duration_milliseconds(1)));
    std::optional<Counter::Guard> first(counter);
    // Copying a guard adds to the count, so resetting `first` leaves 1 and the waiter stays until
    // `second` goes as well.
    std::optional<Counter::Guard> second(*first);
    EXPECT_EQ(2, counter.count());
    new Thread(
        "releaser",
        [&] {
          first.reset();
          sched::yield();
          second.reset();
        },
        true);
    wait(counter);
    EXPECT_TRUE(counter.zero());
  });
  EXPECT_EQ((std::vector<int>{1, 2, 1, 0}), changes);
}

}  // namespace
}  // namespace sched
