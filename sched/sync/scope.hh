#pragma once
// A group of coroutines that end together.

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "sched/core/waitable.hh"

namespace sched {

class Thread;

/// Scope groups the coroutines of one task: it starts and owns them, lets a
/// coroutine wait until all have ended, and makes the first failure of any
/// of them the failure of the group: the others are terminated and the
/// error is thrown to whoever waits on the scope. Destroying a scope
/// terminates and waits for what still runs.
///
///     sched::Scope scope;
///     scope.run_background("upload", [&] { upload(); });
///     scope.run_background("progress", [&] { report(); });
///     scope.wait();   // throws the first error of either
class Scope : public Waitable {
 public:
  Scope();
  /// Terminates and waits (suspends when something still runs). A
  /// termination of the waiting coroutine meanwhile does not cut the wait
  /// short; it is raised again at the coroutine's next suspension.
  ~Scope() override;

  /// Starts `action` as a coroutine of the scope on the calling thread's
  /// scheduler; deletes the scope's coroutines that have already ended.
  Thread* run_background(const std::string& name, const std::function<void()>& action);
  /// Terminates every coroutine of the scope except the calling one and
  /// waits until they have ended, also those started meanwhile (suspends).
  void terminate_now();

  const std::vector<Thread*>& threads() const { return threads_; }
  const std::exception_ptr& failure() const { return exception_; }

  bool _wait(Thread& thread) override;
  void print(std::ostream& out) const override;

 private:
  void body(const std::string& name, const std::function<void()>& action);
  void sweep();
  /// Terminates and waits until every coroutine but the caller has ended,
  /// whatever interrupts the wait; keeps the caller's own termination in
  /// `termination`.
  void end_every_coroutine(std::exception_ptr& termination);

  std::vector<Thread*> threads_;
  std::uint32_t running_ = 0;
  std::exception_ptr exception_;
};

}  // namespace sched
