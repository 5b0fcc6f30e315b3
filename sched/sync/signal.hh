#pragma once
// An event without memory.

#include "sched/core/waitable.hh"

namespace sched {

/// Signal is a waitable event without memory: every waiter blocks until the
/// next `signal`; a signal nobody waits for is lost.
///
///     sched::Signal ready("ready");
///     // consumer coroutine:  ready.wait();
///     // producer coroutine:  ready.signal();
class Signal : public Waitable {
 public:
  explicit Signal(const std::string& name = std::string());

  /// Wakes every waiter; true when at least one was woken. Does not suspend.
  bool signal();
  /// Wakes the earliest waiter; true when one was woken. Does not suspend.
  bool signal_one();

  void print(std::ostream& out) const override;
};

}  // namespace sched
