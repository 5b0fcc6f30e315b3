/*
 * Keeps one flag and steers two groups of waiters by it: those on the barrier itself and those on
 * its inverted view, which reads the same flag through a pointer.
 */
#include "sched/sync/barrier.hh"

#include <ostream>

namespace sched {

Barrier::Inverted::Inverted(Barrier& barrier) : Waitable(std::string()), barrier_(&barrier) {}

bool Barrier::Inverted::opened() const { return !barrier_->opened(); }

bool Barrier::Inverted::_wait(Thread& thread) {
  if (!barrier_->opened()) return false;
  return Waitable::_wait(thread);
}

void Barrier::Inverted::print(std::ostream& out) const {
  out << "inverted ";
  barrier_->print(out);
}

Barrier::Barrier(const std::string& name) : Waitable(name), inverted_(*this) {}

Barrier::~Barrier() = default;

std::uint32_t Barrier::open() {
  // Set before the slots and waiters run, so both find the new state.
  opened_ = true;
  changed(true);
  return wake_all();
}

std::uint32_t Barrier::close() {
  opened_ = false;
  changed(false);
  // Coroutines waiting on the barrier itself stay blocked; only the opposite view is released.
  return inverted_.wake_all();
}

bool Barrier::_wait(Thread& thread) {
  if (opened_) return false;
  return Waitable::_wait(thread);
}

void Barrier::print(std::ostream& out) const {
  out << "Barrier ";
  if (name().empty())
    out << static_cast<const void*>(this);
  else
    out << name();
}

}  // namespace sched
