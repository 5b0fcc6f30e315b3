#pragma once
// The transitions of a state machine: on waitables, on the end of a state's
// action, and on an exception of that action.
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "sched/core/waitable.hh"
#include "sched/sync/signal.hh"
#include "vimo/core/printable.hh"

namespace sched {

class Thread;

namespace fsm {

class State;
class Transition;

/// Step is what one run of a state shares between the machine, its action
/// coroutine and the watchers of its waitable transitions. Scheduler thread
/// only; coroutines switch only where they wait, so no lock.
struct Step {
  /// Signalled when a transition was chosen, or a watcher failed.
  Signal chosen_signal;
  Transition* chosen = nullptr;
  Thread* action = nullptr;
  /// The first exception that ended a watcher; the machine hands it to the
  /// state's catch transitions.
  std::exception_ptr watcher_failure;
  /// The transitions on a barrier watch it through its change signal rather
  /// than from a coroutine of their own; dropped with the step.
  std::vector<boost::signals2::scoped_connection> barrier_slots;
};

/// Transition is the abstract base of the ways a machine leaves a state.
/// Building one links it into its start state's `transitions_out` (first
/// when `front` is set) and its end state's `transitions_in`.
class Transition : public vimo::Printable {
 public:
  using Watcher = std::function<void()>;

  Transition(State& start, State& end, bool front);
  Transition(const Transition&) = delete;
  Transition& operator=(const Transition&) = delete;

  /// When the start state is entered: may choose this transition at once,
  /// or return a watcher to run as a coroutine of the step.
  virtual std::optional<Watcher> activate(Step& step);
  /// When the start state's action has ended: may choose this transition,
  /// and may clear the pending exception.
  virtual void action_ended(Transition*& chosen, std::exception_ptr& exception);
  virtual ~Transition();
  /// Runs `action`, then `action_exception` with `exception`.
  virtual void run(std::exception_ptr exception);

  State* start;
  State* end;
  /// Run when the transition is taken, before `action_exception`.
  std::function<void()> action;
  /// Run when the transition is taken, with the exception that ended the
  /// state's action (null when none did).
  std::function<void(std::exception_ptr)> action_exception;
  std::function<void(std::exception_ptr)>& exception_action = action_exception;

 protected:
  void print_head(std::ostream& out) const;
};

/// WaitableTransition is taken when one of its waitables wakes its watcher
/// while the start state is active, or at once when `triggered` says the
/// event has happened already. A `preemptive` one terminates the running
/// action when it is taken. One on a single barrier (or its inverted view)
/// is taken from the barrier's change signal, as it opens (or closes): a
/// state that only waits costs no coroutine per transition.
class WaitableTransition : public Transition {
 public:
  WaitableTransition(State& start, State& end, const std::vector<Waitable*>& waitables,
                     bool preemptive, const std::function<bool()>& triggered);

  std::optional<Watcher> activate(Step& step) override;
  void print(std::ostream& out) const override;

  std::vector<Waitable*> waitables;
  bool preemptive;
  std::function<bool()> triggered;
  std::function<bool()>& precondition = triggered;

 private:
  void take(Step& step);
  /// Watches the one barrier of the transition from its change signal;
  /// false when the transition waits on something else.
  bool watch_barrier(Step& step);
  /// Hands `error`, what the waitable gave its waiters, to the machine.
  void fail(Step& step, const std::exception_ptr& error);
};

/// EndTransition is taken when the start state's action ends normally and,
/// when it has a condition, the condition holds at that moment.
class EndTransition : public Transition {
 public:
  EndTransition(State& start, State& end);
  EndTransition(State& start, State& end, const std::function<bool()>& condition);

  void action_ended(Transition*& chosen, std::exception_ptr& exception) override;
  void print(std::ostream& out) const override;

  std::optional<std::function<bool()>> condition;
};

/// CatchTransition is taken when the start state's action ends with an
/// exception that `accepts` accepts (any exception when empty); it replaces
/// an earlier choice and clears the exception.
class CatchTransition : public Transition {
 public:
  using Predicate = std::function<bool(const std::exception_ptr&)>;

  CatchTransition(State& start, State& end, bool front, const Predicate& accepts = Predicate());

  void action_ended(Transition*& chosen, std::exception_ptr& exception) override;
  void print(std::ostream& out) const override;

  Predicate accepts;
};

/// ExceptionPredicate accepts exceptions of class E and of classes derived
/// from it.
template <class E>
struct ExceptionPredicate {
  bool operator()(const std::exception_ptr& exception) const {
    if (!exception) return false;
    try {
      std::rethrow_exception(exception);
    } catch (const E&) {
      return true;
    } catch (...) {
      return false;
    }
  }
};

}  // namespace fsm
}  // namespace sched
