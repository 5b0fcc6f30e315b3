#pragma once
// The threads that run a scheduler's blocking jobs.

#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace sched {

namespace detail {
struct Strays;
}  // namespace detail

/// BackgroundPool holds the operating-system threads of one scheduler's
/// blocking jobs and the queue they take jobs from. The scheduler and each
/// of the threads share it, so a thread whose job still blocks (a call into
/// a library that cannot be cancelled) when the scheduler's loop ends is let
/// go with its share instead of being waited for; its job keeps what it
/// touches alive by its own copies, and what it hands back is dropped.
///
///     auto pool = std::make_shared<BackgroundPool>(scheduler.io_service());
///     BackgroundPool::add_thread(pool);
///     pool->post([pool] { work(); pool->complete([] { on_scheduler(); }); });
///     pool->close();
///
/// A job often holds a share of its pool (to hand its completion back), so
/// the pool holds queued jobs in a queue of its own and drops them when it
/// closes: a job that never started does not keep the pool alive.
///
/// `add_thread`, `post` and `close` are for the scheduler's thread (or its
/// owner's); `complete` for the jobs.
class BackgroundPool {
 public:
  /// Completions go to `completions` until `close`.
  explicit BackgroundPool(boost::asio::io_context& completions);
  /// Closes the pool when its owner did not.
  ~BackgroundPool();
  BackgroundPool(const BackgroundPool&) = delete;
  BackgroundPool& operator=(const BackgroundPool&) = delete;

  /// Starts one more thread; it shares `pool` while it runs.
  static void add_thread(const std::shared_ptr<BackgroundPool>& pool);
  /// Queues `job` for the next free thread. After `close` it never runs,
  /// and is dropped there and then.
  void post(std::function<void()> job);
  /// From a job: hands `completion` to the scheduler's I/O service, or
  /// drops it there and then when the pool was closed.
  void complete(std::function<void()> completion);
  /// Ends the pool: no queued job starts any more, each is dropped on the
  /// calling thread with what it owns, and no completion is handed over;
  /// idle threads are joined, threads still inside a job are let go to end
  /// by themselves. Returns how many were let go. A second call does
  /// nothing.
  std::size_t close();

  /// Threads started and not yet closed.
  std::size_t size() const;

  /// Threads let go by any pool of the process that are still in their
  /// job. Any thread.
  static std::size_t running_strays();

 private:
  struct Worker {
    std::thread thread;
    bool busy = false;    // inside a job; guarded by mutex_
    bool let_go = false;  // detached by close; guarded by mutex_
  };

  static void thread_main(std::shared_ptr<BackgroundPool> pool, Worker* worker);
  /// Takes the oldest queued job and runs it; a pool thread.
  void run_next();

  mutable std::mutex mutex_;
  boost::asio::io_context* completions_;  // null once closed
  bool closed_ = false;
  // Jobs not started yet, oldest first; guarded by mutex_. The service's
  // handlers hold no job, only the turn to take one: what a job owns
  // never outlives the pool's close in a handler that no thread runs.
  std::deque<std::function<void()>> jobs_;
  boost::asio::io_context service_;
  std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::list<Worker> workers_;               // stable addresses: each thread knows its own
  std::shared_ptr<detail::Strays> strays_;  // set when a thread is let go
};

}  // namespace sched
