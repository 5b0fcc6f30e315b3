#pragma once
// Waiting functions for code running inside a coroutine.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "sched/core/waitable.hh"
#include "sched/duration.hh"

namespace sched {

class Thread;

/// The current coroutine waits on `waitable` (suspends). False when
/// `timeout` expired first; rethrows errors handed over by the waitable and
/// the coroutine's termination.
bool wait_for(Waitable& waitable, OptionalDuration timeout = OptionalDuration());
/// All-of wait on several waitables; false when `timeout` expired first.
bool wait_for(const std::vector<Waitable*>& waitables,
              OptionalDuration timeout = OptionalDuration());
/// `wait_for` without limit.
void wait(Waitable& waitable);
void wait(const std::vector<Waitable*>& waitables);
/// Suspends the current coroutine for `duration`.
void sleep(const Duration& duration);
/// Gives control back for one pass; the coroutine stays runnable.
void yield();
/// A new self-deleting coroutine on the calling thread's scheduler.
Thread* run_background(const std::string& name, const std::function<void()>& action);

}  // namespace sched
