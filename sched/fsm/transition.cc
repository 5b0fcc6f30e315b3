/*
 * Decides how a running state is left and records the choice in the Step shared with the machine.
 * On entry activate lets a waitable transition be taken at once, connect to a barrier's change
 * signal, or return a watcher for the machine to run as a coroutine; take and fail then write to
 * the Step and wake the machine. Once the action is over, action_ended lets end and catch
 * transitions choose in list order. The machine finally calls run on the chosen transition.
 */
#include "sched/fsm/transition.hh"

#include <ostream>

#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/fsm/state.hh"
#include "sched/sync/barrier.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("sched.fsm.Transition");

namespace sched {
namespace fsm {

Transition::Transition(State& start, State& end, bool front) : start(&start), end(&end) {
  auto& out = start.transitions_out;
  // With A and B already in the list, a front transition C gives C, A, B, so C is asked first.
  if (front)
    out.insert(out.begin(), this);
  else
    out.push_back(this);
  end.transitions_in.push_back(this);
}

Transition::~Transition() = default;

std::optional<Transition::Watcher> Transition::activate(Step&) {
  VIMO_LOG(3, "%s armed", *this);
  return std::nullopt;
}

// Waitable transitions keep this empty version, since their choice reaches the machine through the
// Step alone.
void Transition::action_ended(Transition*&, std::exception_ptr&) {}

void Transition::run(std::exception_ptr exception) {
  if (action) action();
  if (action_exception) action_exception(exception);
}

// Leaves the parenthesis open for the derived print to close, as in "transition(send -> done on
// end)".
void Transition::print_head(std::ostream& out) const {
  out << "transition(" << start->name << " -> " << end->name;
}

WaitableTransition::WaitableTransition(State& start, State& end,
                                       const std::vector<Waitable*>& waitables, bool preemptive,
                                       const std::function<bool()>& triggered)
    : Transition(start, end, false),
      waitables(waitables),
      preemptive(preemptive),
      triggered(triggered) {}

namespace {

/// Ends the state's action as the transition is taken. The action may be
/// the very coroutine that opened the barrier: it then ends at its next
/// suspension, as it would have for a watcher of its own.
void stop_action(Thread* action) {
  // The pointer is null once the machine has dropped an ended action, while its transitions may
  // still be waiting.
  if (!action || action->done()) return;
  Scheduler* s = current_scheduler();
  if (s && s->current() == action) {
    if (action->terminating()) return;
    action->set_terminating();
    action->raise<Terminate>(action->name());
    return;
  }
  action->terminate();
}

}  // namespace

void WaitableTransition::take(Step& step) {
  VIMO_LOG(2, "%s taken", *this);
  // The choice is stored before the action is stopped and the signal given, so the woken machine
  // finds it.
  step.chosen = this;
  if (preemptive) stop_action(step.action);
  step.chosen_signal.signal();
}

void WaitableTransition::fail(Step& step, const std::exception_ptr& error) {
  // The state's work cannot go on without what it waited for: stop the
  // action and let the machine hand the error to its catch transitions.
  VIMO_LOG(2, "%s failed: %s", *this, vimo::exception_string(error));
  // Only the first failure is kept. The action is stopped here even when the transition is not
  // preemptive.
  if (!step.watcher_failure) step.watcher_failure = error;
  stop_action(step.action);
  step.chosen_signal.signal();
}

bool WaitableTransition::watch_barrier(Step& step) {
  // Several waitables, or one that is no barrier, return false and make activate fall back on a
  // watcher coroutine.
  if (waitables.size() != 1) return false;
  Waitable* waited = waitables.front();
  Barrier* barrier = dynamic_cast<Barrier*>(waited);
  bool opening = true;
  if (!barrier) {
    auto* inverted = dynamic_cast<Barrier::Inverted*>(waited);
    if (!inverted) return false;
    barrier = &inverted->barrier();
    opening = false;
  }
  if (barrier->opened() == opening) {
    // Already there: a waiter would not even block.
    if (waited->exception()) {
      // A failure is reported even if another transition was chosen already, whereas a plain take
      // leaves the earlier choice alone.
      fail(step, waited->exception());
    } else if (!step.chosen) {
      take(step);
    }
    return true;
  }
  VIMO_LOG(3, "%s watches %s", *this, *waited);
  step.barrier_slots.emplace_back(
      barrier->changed.connect([this, &step, waited, opening](bool opened) {
        // For an inverted view opening is false, so a change to true is ignored and a change to
        // false takes the transition. Once a choice or failure is recorded, later changes do
        // nothing.
        if (opened != opening || step.chosen || step.watcher_failure) return;
        // The change comes before the waiters are woken, with what they
        // are handed.
        if (waited->exception())
          fail(step, waited->exception());
        else
          take(step);
      }));
  return true;
}

std::optional<Transition::Watcher> WaitableTransition::activate(Step& step) {
  VIMO_ASSERT(current_scheduler() != nullptr);
  if (triggered && triggered()) {
    VIMO_LOG(3, "%s triggered already", *this);
    if (!step.chosen) take(step);
    return std::nullopt;
  }
  if (watch_barrier(step)) return std::nullopt;
  VIMO_LOG(3, "%s watches %s", *this, waitables);
  return Watcher([this, &step] {
    try {
      sched::wait(waitables);
    } catch (const Terminate&) {
      // Terminate ends the watcher itself and must not reach the machine as a failure of the
      // waitable.
      throw;
    } catch (...) {
      fail(step, std::current_exception());
      return;
    }
    // Another transition may have been chosen before this coroutine ran again; the first choice
    // stands.
    if (step.chosen) return;
    take(step);
  });
}

void WaitableTransition::print(std::ostream& out) const {
  print_head(out);
  out << " on " << waitables << ")";
}

EndTransition::EndTransition(State& start, State& end) : Transition(start, end, false) {}

EndTransition::EndTransition(State& start, State& end, const std::function<bool()>& condition)
    : Transition(start, end, false), condition(condition) {}

void EndTransition::action_ended(Transition*& chosen, std::exception_ptr& exception) {
  // The condition is evaluated only while nothing is chosen and no exception is pending. If a
  // first transition's condition is false, a second one without a condition is taken.
  if (chosen || exception) return;
  if (condition && !(*condition)()) return;
  VIMO_LOG(2, "%s taken", *this);
  chosen = this;
}

void EndTransition::print(std::ostream& out) const {
  print_head(out);
  out << " on end)";
}

CatchTransition::CatchTransition(State& start, State& end, bool front, const Predicate& accepts)
    : Transition(start, end, front), accepts(accepts) {}

void CatchTransition::action_ended(Transition*& chosen, std::exception_ptr& exception) {
  if (!exception) return;
  if (accepts && !accepts(exception)) return;
  VIMO_LOG(2, "%s taken for %s", *this, vimo::exception_string(exception));
  chosen = this;
  // This is the machine's own pending exception: clearing it prevents the rethrow and makes later
  // catch transitions skip it, so the first that accepts wins.
  exception = nullptr;
}

void CatchTransition::print(std::ostream& out) const {
  print_head(out);
  out << " on exception)";
}

}  // namespace fsm
}  // namespace sched
