#include "sched/background.hh"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "helpers.hh"
#include "sched/barrier.hh"
#include "sched/scope.hh"
#include "sched/wait.hh"

namespace sched {
namespace {

TEST(Background, RunsOffTheSchedulerThreadAndReusesIdleThreads) {
  Scheduler scheduler;
  std::thread::id scheduler_thread = std::this_thread::get_id();
  std::size_t pool_after_two = 0, pool_after_three = 0;
  new Thread(
      scheduler, "main",
      [&] {
        std::atomic<int> inside{0};
        Scope scope;
        for (int i = 0; i < 2; ++i)
          scope.run_background("job", [&] {
            background([&] {
              EXPECT_NE(scheduler_thread, std::this_thread::get_id());
              EXPECT_EQ(nullptr, current_scheduler());
              // Both jobs are in at once, so they need two threads.
              ++inside;
              while (inside.load() < 2) std::this_thread::sleep_for(std::chrono::microseconds(100));
            });
          });
        wait(scope);
        pool_after_two = scheduler.background_pool_size();
        background([] {});
        pool_after_three = scheduler.background_pool_size();
      },
      true);
  scheduler.run();
  EXPECT_EQ(2u, pool_after_two);
  EXPECT_EQ(2u, pool_after_three);
}

TEST(Background, ExceptionReachesTheCallerAndThePoolStaysUsable) {
  testing::run_coroutine([] {
    EXPECT_THROW(background([] { throw std::invalid_argument("bad"); }), std::invalid_argument);
    int value = 0;
    background([&] { value = 7; });
    EXPECT_EQ(7, value);
    EXPECT_EQ(1u, scheduler().background_pool_size());
  });
}

// Terminating the waiter abandons the job: the waiter ends at once, the job
// runs to its end, and its late completion touches nothing (the operation
// is gone by then); the thread is idle again only after the job returned.
TEST(Background, AbortedJobCompletesHarmlessly) {
  std::atomic<bool> release{false};
  std::atomic<bool> job_started{false};
  std::atomic<bool> job_done{false};
  Scheduler scheduler;
  new Thread(
      scheduler, "main",
      [&] {
        Thread waiter("waiter", [&] {
          background([&] {
            job_started = true;
            while (!release) std::this_thread::sleep_for(std::chrono::microseconds(100));
            job_done = true;
          });
          ADD_FAILURE() << "background returned after termination";
        });
        while (!job_started) sched::sleep(duration_milliseconds(1));
        waiter.terminate_now();
        EXPECT_FALSE(job_done);
        EXPECT_EQ(0u, scheduler.idle_pool_threads);
        release = true;
        // A second job has to take a new thread or wait for the busy one.
        background([] {});
        EXPECT_TRUE(job_done || scheduler.background_pool_size() == 2);
      },
      true);
  scheduler.run();
  EXPECT_TRUE(job_done);
}

}  // namespace
}  // namespace sched
