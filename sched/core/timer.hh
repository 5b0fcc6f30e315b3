#pragma once
// A named action run as a coroutine once a delay has passed.

#include <functional>
#include <memory>
#include <string>

#include <boost/asio/steady_timer.hpp>

#include "sched/core/waitable.hh"
#include "sched/duration.hh"

namespace sched {

class Scheduler;
class Thread;

/// Timer runs a named action as a coroutine once a delay has passed. It is
/// a waitable: waiting returns once the timer finished (its action's
/// coroutine ended, or it was cancelled before expiring). Destroy it from a
/// coroutine of its scheduler: the destructor waits until it has finished.
class Timer : public Waitable {
 public:
  Timer(Scheduler& scheduler, const std::string& name, Duration delay,
        const std::function<void()>& action);
  /// On the calling thread's scheduler.
  Timer(const std::string& name, Duration delay, const std::function<void()>& action);
  ~Timer() override;

  /// Cancels the expiry; terminates a running action. Returns at once.
  void cancel();
  /// The same, waiting for the action's end (suspends).
  void cancel_now(bool suicide = false);
  /// Waits until the timer has finished (suspends).
  void finish();
  bool finished() const { return finished_; }

  bool _wait(Thread& thread) override;
  void print(std::ostream& out) const override;

 private:
  void fire(const boost::system::error_code& error);
  void cancel_timer();

  Scheduler& scheduler_;
  std::string name_;
  std::function<void()> action_;
  std::unique_ptr<Thread> thread_;
  boost::asio::steady_timer timer_;
  bool pending_ = false;
  bool finished_ = false;
};

}  // namespace sched
