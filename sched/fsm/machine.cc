/*
 * Runs a state machine one state at a time: run loops over run_state, which returns the next state
 * or null to stop. For each state run_state creates the action's coroutine, arms the outgoing
 * transitions on a shared Step, waits for the action to end, then asks the transitions in order
 * and, if none is chosen yet, waits for a watcher to choose. Failures of the action, of a watcher
 * and of a transition's own actions meet in exception_; they are offered to the state's
 * transitions and leave run when none clears them.
 */
#include "sched/fsm/machine.hh"

#include <ostream>

#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/sync/scope.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"

VIMO_LOG_COMPONENT("sched.fsm.Machine");

namespace sched {
namespace fsm {
namespace {
constexpr const char* action_name = "%s";
constexpr const char* watcher_name = "%s: %s";
}  // namespace

Machine::Machine(const std::string& name) : name_(name) {}

Machine::~Machine() = default;

State& Machine::state_add(std::unique_ptr<State> state) {
  VIMO_ASSERT(state != nullptr);
  State& added = *state;
  states_.push_back(std::move(state));
  if (!start_) start_ = &added;
  return added;
}

WaitableTransition& Machine::transition_add(State& start, State& end,
                                            const std::vector<Waitable*>& waitables,
                                            bool preemptive,
                                            const std::function<bool()>& triggered) {
  auto t = std::make_unique<WaitableTransition>(start, end, waitables, preemptive, triggered);
  WaitableTransition& added = *t;
  // The constructor has already linked the transition into both states, which hold raw pointers to
  // it; the machine keeps it alive for them.
  transitions_.push_back(std::move(t));
  return added;
}

EndTransition& Machine::transition_add(State& start, State& end) {
  auto t = std::make_unique<EndTransition>(start, end);
  EndTransition& added = *t;
  transitions_.push_back(std::move(t));
  return added;
}

EndTransition& Machine::transition_add(State& start, State& end,
                                       const std::function<bool()>& condition) {
  auto t = std::make_unique<EndTransition>(start, end, condition);
  EndTransition& added = *t;
  transitions_.push_back(std::move(t));
  return added;
}

CatchTransition& Machine::transition_add_catch(State& start, State& end) {
  // An empty predicate accepts any exception, and false puts the transition behind those added
  // earlier.
  return transition_add_catch(start, end, false, Predicate());
}

CatchTransition& Machine::transition_add_catch(State& start, State& end, bool front,
                                               const Predicate& accepts) {
  auto t = std::make_unique<CatchTransition>(start, end, front, accepts);
  CatchTransition& added = *t;
  transitions_.push_back(std::move(t));
  return added;
}

void Machine::run() {
  VIMO_ASSERT_MSG(start_ != nullptr, "%s has no state to run", *this);
  run(*start_);
}

void Machine::run(State& state) {
  VIMO_LOG_SCOPE(2, "%s runs", *this);
  running_ = true;
  vimo::SafeFinally stop([this] { running_ = false; });
  // A failure of an earlier run must not be taken for one of this run.
  exception_ = nullptr;
  // Later states are assigned only when run_state returns, so an exception leaves current_ at the
  // failing state.
  current_ = &state;
  while (current_) current_ = run_state(*current_);
}

State* Machine::run_state(State& state) {
  VIMO_LOG_SCOPE(2, "%s enters %s", *this, state);
  state_changed(state);

  Scheduler& scheduler = sched::scheduler();
  auto action = std::make_unique<Thread>(
      scheduler, vimo::format_string(action_name, state),
      [this, &state] {
        // Let the step arm the transitions before the action starts.
        sched::yield();
        try {
          state.action();
        } catch (const Terminate&) {
          // Terminate stops the coroutine and is not recorded as a failure, so an action stopped
          // by a preemptive transition leaves exception_ as it was.
          throw;
        } catch (...) {
          VIMO_LOG(3, "%s: action of %s failed: %s", *this, state, vimo::exception_string());
          exception_ = std::current_exception();
        }
      },
      false);
  // The coroutine object must not go while it still runs.
  vimo::SafeFinally end_action([&action] {
    if (action && !action->done()) action->terminate_now();
  });

  // Watchers hold a reference to step, so it is declared before their scope and destroyed after
  // it.
  Step step;
  step.action = action.get();
  Scope watchers;
  for (Transition* t : state.transitions_out) {
    if (auto watcher = t->activate(step))
      watchers.run_background(vimo::format_string(watcher_name, *this, *t), *watcher);
  }

  state.entered.signal();
  vimo::SafeFinally exited([&state] { state.exited.signal(); });

  Thread* self = scheduler.current();
  VIMO_ASSERT(self != nullptr);
  try {
    self->wait(*action);
  } catch (...) {
    // When the wait throws while the action still runs, the action is ended before the error goes
    // on to the caller.
    if (!action->done()) action->terminate_now();
    throw;
  }
  state.action_done.signal();
  VIMO_LOG(3, "%s: action of %s is over", *this, state);
  // A state that goes on waiting for its transitions does not keep the
  // ended action's stack.
  step.action = nullptr;
  // With the pointer null, end_action has nothing left to terminate.
  action.reset();

  for (;;) {
    if (step.watcher_failure) {
      // The action's own failure takes precedence over a watcher's.
      if (!exception_) exception_ = step.watcher_failure;
      step.watcher_failure = nullptr;
    }
    // A catch transition clears exception_, so a copy is kept: if the action threw E and a
    // transition accepts it, exception_ becomes null but taken.run still receives E.
    std::exception_ptr ended_with = exception_;
    for (Transition* t : state.transitions_out) t->action_ended(step.chosen, exception_);
    if (exception_) {
      VIMO_WARNING("%s: %s", *this, vimo::exception_string(exception_));
      std::rethrow_exception(exception_);
    }
    if (state.transitions_out.empty()) {
      VIMO_LOG(3, "%s reached the end state %s", *this, state);
      return nullptr;
    }
    while (!step.chosen && !step.watcher_failure) {
      VIMO_LOG(3, "%s waits for a transition out of %s", *this, state);
      self->wait(step.chosen_signal);
    }
    if (step.watcher_failure) continue;
    Transition& taken = *step.chosen;
    transition_triggered(taken);
    try {
      taken.run(ended_with);
    } catch (const Terminate&) {
      throw;
    } catch (...) {
      VIMO_LOG(2, "%s: actions of %s failed: %s", *this, taken, vimo::exception_string());
      // The next round offers this error to the same transitions: a catch transition that accepts
      // it replaces step.chosen, otherwise the error is rethrown before the old choice is used
      // again.
      exception_ = std::current_exception();
      continue;
    }
    return taken.end;
  }
}

void Machine::print(std::ostream& out) const {
  if (name_.empty())
    out << "fsm " << static_cast<const void*>(this);
  else
    out << name_;
}

}  // namespace fsm
}  // namespace sched
