/*
 * Builds and prints states; the shorter constructors fill in an empty action or a default name,
 * and the transition lists stay empty until transitions link themselves in.
 */
#include "sched/fsm/state.hh"

#include <ostream>

namespace sched {
namespace fsm {
namespace {
constexpr const char* default_name = "anonymous";
}  // namespace

State::State(const std::string& name, const Action& action) : action(action), name(name) {}

State::State(const std::string& name) : State(name, [] {}) {}

State::State(const Action& action) : State(default_name, action) {}

void State::print(std::ostream& out) const {
  out << "state(";
  if (name.empty())
    out << static_cast<const void*>(this);
  else
    out << name;
  out << ")";
}

}  // namespace fsm
}  // namespace sched
