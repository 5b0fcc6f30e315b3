#pragma once
// A named state of a state machine.
#include <functional>
#include <string>
#include <vector>

#include "sched/sync/signal.hh"
#include "vimo/core/printable.hh"

namespace sched {
namespace fsm {

class Transition;

/// State is one named step of a Machine: an action that the machine runs as
/// a coroutine while it watches the transitions leaving the state. The
/// machine owns its states; transitions link themselves into the states'
/// lists when they are built.
///
/// Holds while the machine runs it: `entered` was signalled once the
/// transitions were armed, `action_done` once the action ended, `exited`
/// once the machine left the state (also by an exception).
class State : public vimo::Printable {
 public:
  using Action = std::function<void()>;
  using Transitions = std::vector<Transition*>;

  State(const std::string& name, const Action& action);
  /// A state whose action does nothing.
  explicit State(const std::string& name);
  /// A state with a default name.
  explicit State(const Action& action);
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  void print(std::ostream& out) const override;

  Action action;
  std::string name;
  /// Leaving this state, in the order the machine asks them; not owned.
  Transitions transitions_out;
  /// Ending at this state, in insertion order; not owned.
  Transitions transitions_in;
  Signal action_done;
  Signal entered;
  Signal exited;
  // The names other parts of the engine use for the two signals.
  Signal& done = action_done;
  Signal& left = exited;
};

}  // namespace fsm
}  // namespace sched
