/*
 * Keeps no state of its own: each call acts on whoever waits at that moment and returns false if
 * nobody was woken.
 */
#include "sched/sync/signal.hh"

#include <ostream>

namespace sched {

Signal::Signal(const std::string& name) : Waitable(name) {}

bool Signal::signal() { return wake_all() > 0; }

bool Signal::signal_one() { return _signal_one() != nullptr; }

void Signal::print(std::ostream& out) const {
  out << "Signal ";
  if (name().empty())
    out << static_cast<const void*>(this);
  else
    out << name();
}

}  // namespace sched
