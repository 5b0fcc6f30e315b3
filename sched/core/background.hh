#pragma once
// sched/core/: the scheduler, coroutines, waiting, operations, the pool, timers.
// Blocking work moved to the scheduler's pool threads.

#include <functional>
#include <memory>

#include "sched/core/operation.hh"

namespace sched {

/// BackgroundOperation runs a blocking action on a pool thread of its
/// scheduler while coroutines wait on it; the action's exception is handed
/// to them. Aborting it stops the wait only: the action runs to its end,
/// and its completion then finds the operation gone and touches nothing.
class BackgroundOperation : public Operation {
 public:
  /// On the calling thread's scheduler, which must exist.
  explicit BackgroundOperation(const std::function<void()>& action);
  ~BackgroundOperation() override;

  void print(std::ostream& out) const override;

 protected:
  void _start() override;
  void _abort() override;

 private:
  // Shared with the job and its completion, which may outlive the operation.
  struct Shared {
    bool completed = false;
    BackgroundOperation* operation = nullptr;
  };

  std::function<void()> action_;
  std::shared_ptr<Shared> shared_;
};

/// Runs `action` on a pool thread of the calling coroutine's scheduler and
/// returns when it has ended (suspends); rethrows what it threw. The action
/// must not touch coroutine-side objects. No thread is started while one is
/// idle.
void background(const std::function<void()>& action);

}  // namespace sched
