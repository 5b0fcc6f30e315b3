/*
 * Lets coroutines compete for a Mutex and checks that they get it in arrival order and that
 * release reports a handover.
 */
#include "sched/sync/mutex.hh"

#include <gtest/gtest.h>

#include <string>

#include "helpers.hh"
#include "sched/core/wait.hh"

namespace sched {
namespace {

TEST(Mutex, PassesOwnershipFirstComeFirstServed) {
  std::string trace;
  Scheduler scheduler;
  Mutex mutex;
  for (const char* name : {"a", "b", "c"})
    new Thread(
        scheduler, name,
        [&, name] {
          Mutex::Lock lock(mutex);
          trace += name;
          // Yields with the lock held: without exclusion the other names would land between the
          // two halves of "aa".
          sched::yield();
          trace += name;
        },
        true);
  scheduler.run();
  EXPECT_EQ("aabbcc", trace);
  EXPECT_FALSE(mutex.locked());
}

TEST(Mutex, ReleaseTellsWhetherTheLockWasHandedOver) {
  testing::run_coroutine([] {
    Mutex mutex;
    wait(mutex);
    EXPECT_TRUE(mutex.locked());
    bool got = false;
    new Thread(
        "second",
        [&] {
          wait(mutex);
          got = true;
          mutex.release();
        },
        true);
    testing::let_others_run();
    // "second" is queued by now, so release passes the lock on and returns true.
    EXPECT_TRUE(mutex.release());
    testing::let_others_run();
    EXPECT_TRUE(got);
    EXPECT_FALSE(mutex.locked());
  });
}

}  // namespace
}  // namespace sched
