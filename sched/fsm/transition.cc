#include "sched/fsm/transition.hh"

#include <ostream>

#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/fsm/state.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("sched.fsm.Transition");

namespace sched {
namespace fsm {

Transition::Transition(State& start, State& end, bool front) : start(&start), end(&end) {
  auto& out = start.transitions_out;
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

void Transition::action_ended(Transition*&, std::exception_ptr&) {}

void Transition::run(std::exception_ptr exception) {
  if (action) action();
  if (action_exception) action_exception(exception);
}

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

void WaitableTransition::take(Step& step) {
  VIMO_LOG(2, "%s taken", *this);
  step.chosen = this;
  if (preemptive && step.action) step.action->terminate();
  step.chosen_signal.signal();
}

std::optional<Transition::Watcher> WaitableTransition::activate(Step& step) {
  VIMO_ASSERT(current_scheduler() != nullptr);
  if (triggered && triggered()) {
    VIMO_LOG(3, "%s triggered already", *this);
    if (!step.chosen) take(step);
    return std::nullopt;
  }
  VIMO_LOG(3, "%s watches %s", *this, waitables);
  return Watcher([this, &step] {
    try {
      sched::wait(waitables);
    } catch (const Terminate&) {
      throw;
    } catch (...) {
      // The state's work cannot go on without what it waited for: stop the
      // action and let the machine hand the error to its catch transitions.
      VIMO_LOG(2, "%s failed: %s", *this, vimo::exception_string());
      if (!step.watcher_failure) step.watcher_failure = std::current_exception();
      if (step.action) step.action->terminate();
      step.chosen_signal.signal();
      return;
    }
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
  exception = nullptr;
}

void CatchTransition::print(std::ostream& out) const {
  print_head(out);
  out << " on exception)";
}

}  // namespace fsm
}  // namespace sched
