#pragma once
// Small helpers shared by the scheduler tests.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/limits.hh"
#include "sched/net/errors.hh"
#include "sched/sync/barrier.hh"

namespace sched {
namespace testing {

// Runs `action` as the one coroutine of a fresh scheduler, to its end.
inline void run_coroutine(const std::function<void()>& action) {
  Scheduler scheduler;
  new Thread(scheduler, "test", action, true);
  scheduler.run();
}

// Which of the socket errors `error` is, most derived first ("other" for an
// exception of no such class).
inline std::string net_failure_class(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const net::TimeoutError&) {
    return "TimeoutError";
  } catch (const net::TlsStreamTruncated&) {
    return "TlsStreamTruncated";
  } catch (const net::ConnectionClosed&) {
    return "ConnectionClosed";
  } catch (const net::SocketNotOpen&) {
    return "SocketNotOpen";
  } catch (const net::Error&) {
    return "Error";
  } catch (...) {
    return "other";
  }
}

// From a coroutine: lets coroutines made just before run to their first
// wait. New coroutines start after the running ones, so one yield is not
// enough.
inline void let_others_run() {
  sched::yield();
  sched::yield();
}

// From a coroutine: runs `action` in a coroutine of its own until it waits
// (on a background job, say), terminates it there, and then unmaps the
// stack it ran on. Whatever still works on that coroutine's frame from
// another thread afterwards faults instead of writing into a stack that a
// later coroutine uses.
inline void terminate_while_waiting(const std::function<void()>& action) {
  auto victim = std::make_unique<Thread>("victim", action);
  while (victim->state() != Thread::State::frozen && !victim->done()) sched::yield();
  victim->terminate_now();
  victim.reset();
  // The pool hands the victim's stack to the next coroutine: one takes it
  // and keeps it while a pool's worth of others fill the pool, so that
  // giving it back finds the pool full and unmaps it.
  Barrier release_holder, release_fillers;
  auto holder = std::make_unique<Thread>("holder", [&] { release_holder.wait(); });
  let_others_run();
  std::vector<std::unique_ptr<Thread>> fillers;
  for (std::size_t i = 0; i < limits::fiber_stacks_kept; ++i)
    fillers.push_back(std::make_unique<Thread>("filler", [&] { release_fillers.wait(); }));
  let_others_run();
  release_fillers.open();
  for (auto& filler : fillers) sched::wait(*filler);
  fillers.clear();
  release_holder.open();
  sched::wait(*holder);
  holder.reset();
}

// Holds the thread that calls `hold` (the thread itself, as long work does,
// not a coroutine wait) until `release`, at most a minute, so that a test
// gone wrong still ends.
class ThreadGate {
 public:
  void hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::minutes(1), [this] { return open_; });
  }
  // Whether a thread came to `hold` within `limit`.
  bool wait_held(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return held_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool open_ = false;
};

}  // namespace testing
}  // namespace sched
