#include "sched/core/background.hh"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "helpers.hh"
#include "sched/core/wait.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/scope.hh"

namespace sched {
namespace {

// What a job holds a share of, saying when its last holder lets it go.
struct Copy {
  std::promise<void> gone;
  ~Copy() { gone.set_value(); }
};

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

// Past the ceiling jobs wait for a busy thread instead of starting more:
// five jobs at once on a pool of two run two at a time, all to their end.
TEST(Background, JobsBeyondThePoolCeilingQueue) {
  Scheduler scheduler;
  scheduler.set_background_pool_limit(2);
  std::atomic<int> inside{0}, most{0}, finished{0};
  std::atomic<bool> release{false};
  std::size_t pool_while_full = 0, pool_after = 0, idle_after = 0;
  new Thread(
      scheduler, "main",
      [&] {
        Scope scope;
        for (int i = 0; i < 5; ++i)
          scope.run_background("job", [&] {
            background([&] {
              const int now = ++inside;
              for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
              }
              while (!release) std::this_thread::sleep_for(std::chrono::microseconds(100));
              --inside;
              ++finished;
            });
          });
        while (inside.load() < 2) sched::sleep(duration_milliseconds(1));
        pool_while_full = scheduler.background_pool_size();
        release = true;
        wait(scope);
        pool_after = scheduler.background_pool_size();
        idle_after = scheduler.idle_pool_threads;
      },
      true);
  scheduler.run();
  EXPECT_EQ(2u, pool_while_full);
  EXPECT_EQ(2, most.load());
  EXPECT_EQ(5, finished.load());
  EXPECT_EQ(2u, pool_after);
  EXPECT_EQ(2u, idle_after);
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
        const auto limit = deadline_after(duration_seconds(30));
        while (!job_started && Clock::now() < limit) sched::sleep(duration_milliseconds(1));
        EXPECT_TRUE(job_started) << "the job did not start within 30 s";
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
  // The loop's end may have let the job's thread go before the job saw the
  // release; it ends by itself all the same, before this test's variables
  // that it reads go.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!job_done && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(job_done);
}

// A job stuck in a call that cannot be cancelled (a gateway that never
// answers) does not hold its scheduler: the loop ends and the scheduler goes
// while the job still blocks; the job keeps its own copies, its result is
// dropped, and its thread ends by itself once the call returns.
TEST(Background, SchedulerEndsWhileAJobStillBlocks) {
  const auto limit = std::chrono::seconds(30);
  const auto ready = std::future_status::ready;
  // Held by the job alone once the scheduler is gone.
  auto copy = std::make_shared<Copy>();
  std::future<void> copy_gone = copy->gone.get_future();
  std::promise<void> started, release, loop_ended;
  std::future<void> job_started = started.get_future(), loop_done = loop_ended.get_future();
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> job_returned{false};
  auto scheduler = std::make_unique<Scheduler>();
  new Thread(
      *scheduler, "waiter",
      [copy, released, &started, &job_returned] {
        background([copy, released, &started, &job_returned] {
          started.set_value();
          released.wait();
          job_returned = true;
        });
        ADD_FAILURE() << "background returned after termination";
      },
      true);
  copy.reset();
  std::thread loop([&] {
    scheduler->run();
    loop_ended.set_value();
  });
  ASSERT_EQ(ready, job_started.wait_for(limit));
  scheduler->terminate();
  const bool ended = loop_done.wait_for(limit) == ready;
  EXPECT_TRUE(ended) << "the scheduler's end waits for a job that blocks";
  EXPECT_FALSE(job_returned);
  if (!ended) {
    // Ends the test instead of leaving it hanging.
    release.set_value();
    loop.join();
    return;
  }
  loop.join();
  EXPECT_EQ(1u, scheduler->background_pool_size());
  scheduler.reset();
  EXPECT_GE(BackgroundPool::running_strays(), 1u);
  EXPECT_NE(ready, copy_gone.wait_for(std::chrono::seconds(0))) << "the job lost its own copy";
  release.set_value();
  EXPECT_EQ(ready, copy_gone.wait_for(limit)) << "the let-go job never ended";
  EXPECT_TRUE(job_returned);
}

// A job still queued when its scheduler ends never runs, and the end drops
// it with what it owns. A job holds a share of the pool (its completion
// goes back through it), so one kept in the closed pool's queue would keep
// the pool, and itself, alive for ever.
TEST(Background, AJobStillQueuedAtTheEndIsDroppedWithWhatItOwns) {
  const auto limit = std::chrono::seconds(30);
  const auto ready = std::future_status::ready;
  // Held by the queued job alone once the coroutines have handed it over.
  auto copy = std::make_shared<Copy>();
  std::future<void> copy_gone = copy->gone.get_future();
  std::promise<void> started, release;
  std::shared_future<void> job_started = started.get_future().share();
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> queued_ran{false};
  std::weak_ptr<BackgroundPool> pool;
  bool dropped = false;
  {
    Scheduler scheduler;
    scheduler.set_background_pool_limit(1);
    pool = scheduler.background_pool();
    // The pool's one thread is held by the first job, so the second queues.
    new Thread(
        scheduler, "holder",
        [&started, released] {
          background([&started, released] {
            started.set_value();
            released.wait();
          });
        },
        true);
    new Thread(
        scheduler, "queued",
        [copy, &queued_ran] { background([copy, &queued_ran] { queued_ran = true; }); }, true);
    copy.reset();
    new Thread(
        scheduler, "ender",
        [&scheduler, job_started, limit] {
          const auto deadline = std::chrono::steady_clock::now() + limit;
          while (job_started.wait_for(std::chrono::seconds(0)) != ready &&
                 std::chrono::steady_clock::now() < deadline)
            sched::sleep(duration_milliseconds(1));
          scheduler.terminate_now();
        },
        true);
    scheduler.run();
    EXPECT_EQ(ready, job_started.wait_for(std::chrono::seconds(0)));
    dropped = copy_gone.wait_for(std::chrono::seconds(0)) == ready;
    EXPECT_TRUE(dropped) << "the queued job outlived its scheduler's end";
  }
  release.set_value();
  // Else the job, and the pool with it, are never freed.
  if (!dropped) return;
  // The held thread ends by itself; the pool goes with its last share.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pool.expired() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(pool.expired()) << "the pool outlived its scheduler and its threads";
  EXPECT_FALSE(queued_ran);
}

}  // namespace
}  // namespace sched
