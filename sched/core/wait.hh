#pragma once
// Waiting functions for code running inside a coroutine.

#include <exception>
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
/// Runs `waiting`, which waits for something to end, over again until it
/// returns: for destructors, which must see what they own end and cannot
/// let an exception out. A termination of the calling coroutine meanwhile
/// does not cut it short and is returned (empty when none came), for the
/// caller to hand back with `Thread::raise` where it may end: the coroutine
/// then ends at its next suspension. Other exceptions that interrupt
/// `waiting` are logged and dropped. Suspends.
[[nodiscard]] std::exception_ptr wait_uninterrupted(const std::function<void()>& waiting);
/// Runs `ending`, which ends coroutines the caller owns (terminate_now of
/// each), as a destructor must: through wait_uninterrupted, with a
/// termination of the calling coroutine meanwhile handed back to it to end
/// it at its next suspension. Suspends.
void end_uninterrupted(const std::function<void()>& ending);
/// A new self-deleting coroutine on the calling thread's scheduler.
Thread* run_background(const std::string& name, const std::function<void()>& action);

}  // namespace sched
