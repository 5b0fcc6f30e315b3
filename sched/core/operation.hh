#pragma once
// Operations: waitables standing for one piece of asynchronous work.

#include <memory>

#include <boost/asio/steady_timer.hpp>

#include "sched/core/waitable.hh"
#include "sched/duration.hh"

namespace sched {

class Scheduler;

/// Operation is a waitable for one asynchronous piece of work: a coroutine
/// starts it and waits for it, with an optional time limit; the work calls
/// `done` when it has finished. Concrete kinds supply `_start` and `_abort`.
///
///     MyOperation op(args);
///     if (!op.run(sched::duration_seconds(5))) throw net::TimeoutError(...);
class Operation : public Waitable {
 public:
  explicit Operation(Scheduler& scheduler);
  /// On the calling thread's scheduler, which must exist.
  Operation();

  void start();
  /// Starts the operation and waits for it (suspends). True when it
  /// completed, false when `timeout` expired first (the operation is then
  /// aborted). An exception raised into it, or the coroutine's termination,
  /// aborts it and propagates.
  bool run(OptionalDuration timeout = OptionalDuration());
  /// Stops the underlying work if it runs.
  void abort();
  /// Marks the work finished and wakes every waiter.
  void done();
  bool running() const { return running_; }
  Scheduler& scheduler() const { return *scheduler_; }

  /// A finished operation has nothing to wait for.
  bool _wait(Thread& thread) override;

 protected:
  virtual void _abort() = 0;
  virtual void _start() = 0;

 private:
  bool running_ = false;
  Scheduler* scheduler_;
};

/// SleepOperation completes once its duration, counted from construction,
/// has passed.
class SleepOperation : public Operation {
 public:
  SleepOperation(Scheduler& scheduler, Duration duration);
  ~SleepOperation() override;

  void print(std::ostream& out) const override;

 protected:
  void _abort() override;
  void _start() override;

 private:
  Duration duration_;
  boost::asio::steady_timer timer_;
  std::shared_ptr<char> alive_;  // expired once the operation is gone
};

}  // namespace sched
