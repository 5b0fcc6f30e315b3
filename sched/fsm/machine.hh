#pragma once
// State machines driven by coroutines.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "sched/fsm/state.hh"
#include "sched/fsm/transition.hh"
#include "vimo/core/printable.hh"

namespace sched {
namespace fsm {

/// Machine is a state machine of named states whose actions run as
/// coroutines: running it runs one state at a time while it watches the
/// transitions leaving that state, and the transition chosen names the next
/// state. It owns its states and transitions.
///
///     sched::fsm::Machine m("upload");
///     auto& send = m.state_make("send", [&] { send_file(); });
///     auto& done = m.state_make("done", [] {});
///     auto& fail = m.state_make("fail", [&] { report(); });
///     m.transition_add(send, done);                       // action ended
///     m.transition_add_catch<net::Error>(send, fail, false);
///     m.run();   // suspends until a state without transitions has ended
///
/// Scheduler thread only; `run` must be called from a coroutine.
class Machine : public vimo::Printable {
 public:
  using Predicate = CatchTransition::Predicate;

  explicit Machine(const std::string& name);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine() override;

  /// Makes a state owned by the machine; the first one is the start state.
  template <class Action>
  State& state_make(const std::string& name, Action&& action) {
    return state_add(std::make_unique<State>(name, State::Action(std::forward<Action>(action))));
  }
  /// Takes ownership of `state`; the first state added is the start state.
  State& state_add(std::unique_ptr<State> state);

  /// Taken when one of `waitables` wakes its watcher, or at once when
  /// `triggered` holds as `start` is entered.
  WaitableTransition& transition_add(State& start, State& end,
                                     const std::vector<Waitable*>& waitables, bool preemptive,
                                     const std::function<bool()>& triggered = {});
  /// Taken when the action of `start` ends normally.
  EndTransition& transition_add(State& start, State& end);
  /// The same, only when `condition` holds at that moment.
  EndTransition& transition_add(State& start, State& end, const std::function<bool()>& condition);
  /// Taken when the action of `start` ends with any exception.
  CatchTransition& transition_add_catch(State& start, State& end);
  /// Taken for the exceptions `accepts` accepts; `front` asks it before the
  /// transitions of `start` added earlier.
  CatchTransition& transition_add_catch(State& start, State& end, bool front,
                                        const Predicate& accepts);
  /// Taken for exceptions of class E or derived from it.
  template <class E>
  CatchTransition& transition_add_catch(State& start, State& end, bool front) {
    return transition_add_catch(start, end, front, ExceptionPredicate<E>());
  }

  /// Runs from the start state (suspends). Returns when a state without
  /// outgoing transitions has ended; an exception of a state that no catch
  /// transition takes leaves `run`. Clears what an earlier run left pending.
  void run();
  void run(State& state);

  bool running() const { return running_; }
  /// The state being run; null when idle. Keeps the failing state after an
  /// exception left `run`.
  State* current() const { return current_; }
  State* start() const { return start_; }
  const std::exception_ptr& exception() const { return exception_; }
  const std::string& name() const { return name_; }

  void print(std::ostream& out) const override;

 private:
  State* run_state(State& state);

  std::vector<std::unique_ptr<State>> states_;
  State* start_ = nullptr;
  std::vector<std::unique_ptr<Transition>> transitions_;
  bool running_ = false;
  std::exception_ptr exception_;

 public:
  /// Emitted with each state the machine enters.
  boost::signals2::signal<void(State&)> state_changed;
  /// Emitted with each transition taken, before its actions run.
  boost::signals2::signal<void(Transition&)> transition_triggered;
  // The names other parts of the engine use for the two signals.
  boost::signals2::signal<void(State&)>& state_entered = state_changed;
  boost::signals2::signal<void(Transition&)>& transition_taken = transition_triggered;

 private:
  State* current_ = nullptr;
  std::string name_;
};

}  // namespace fsm
}  // namespace sched
