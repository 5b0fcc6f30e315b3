/*
 * Parks coroutines on a barrier and checks that opening it releases them and that it then stays
 * open for later waits. The inverted view turns this round and lets waiters through while the
 * barrier is closed. The coroutines leave flags and counters behind, so each expectation depends
 * on who has run by then.
 */
#include "sched/sync/barrier.hh"

#include <gtest/gtest.h>

#include <vector>

#include "helpers.hh"
#include "sched/core/wait.hh"
#include "sched/sync/signal.hh"

namespace sched {
namespace {

TEST(Barrier, OpenReleasesWaitersAndRemembers) {
  std::vector<bool> changes;
  bool seen_open_in_slot = false;
  testing::run_coroutine([&] {
    Barrier barrier("gate");
    barrier.changed.connect([&](bool opened) {
      changes.push_back(opened);
      seen_open_in_slot = barrier.opened();
    });
    int passed = 0;
    for (int i = 0; i < 2; ++i)
      new Thread(
          "waiter",
          [&] {
            barrier.wait();
            ++passed;
          },
          true);
    testing::let_others_run();
    EXPECT_EQ(0, passed);
    // `open` returns how many waiters it released: 2 here, then 0 as nobody is left waiting. The
    // second call still fires `changed`, hence two entries in `changes`.
    EXPECT_EQ(2u, barrier.open());
    EXPECT_EQ(0u, barrier.open());
    testing::let_others_run();
    EXPECT_EQ(2, passed);
    EXPECT_TRUE(wait_for(barrier, duration_seconds(1)));
  });
  EXPECT_EQ((std::vector<bool>{true, true}), changes);
  EXPECT_TRUE(seen_open_in_slot);
}

TEST(Barrier, InvertedBlocksWhileOpen) {
  testing::run_coroutine([] {
    Barrier barrier;
    EXPECT_TRUE(wait_for(barrier.inverted(), duration_seconds(1)));
    barrier.open();
    bool closed_seen = false;
    new Thread(
        "closer",
        [&] {
          closed_seen = true;
          EXPECT_EQ(1u, barrier.close());
        },
        true);
    wait(barrier.inverted());
    EXPECT_TRUE(closed_seen);
    EXPECT_TRUE(barrier.inverted().opened());
  });
}

TEST(Barrier, WaitOnBarrierAndSignalNeedsBoth) {
  testing::run_coroutine([] {
    Barrier barrier;
    Signal signal;
    int step = 0;
    new Thread(
        "opener",
        [&] {
          barrier.open();
          step = 1;
          sched::yield();
          step = 2;
          signal.signal();
        },
        true);
    // The opener yields between opening and signalling, so a wait content with the barrier alone
    // would come back with `step` at 1.
    wait({&barrier, &signal});
    EXPECT_EQ(2, step);
  });
}

}  // namespace
}  // namespace sched
