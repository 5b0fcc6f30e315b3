#pragma once
// sched/sync/: what coroutines wait on together: signals, gates, counts, locks, channels.
// A gate with memory.

#include "sched/core/waitable.hh"
#include "sched/sync/lazy_signal.hh"

namespace sched {

/// Barrier is a gate with memory: while closed its waiters block, while open
/// waiting returns at once. `inverted()` is the opposite view, blocking while
/// the barrier is open. `changed` reports every open and close.
///
///     sched::Barrier logged_in("logged in");
///     logged_in.wait();   // in a coroutine, until someone calls open()
class Barrier : public Waitable {
 public:
  /// Inverted is the barrier's opposite view: it releases its waiters when
  /// the barrier closes.
  class Inverted : public Waitable {
   public:
    explicit Inverted(Barrier& barrier);
    bool opened() const;
    Barrier& barrier() const { return *barrier_; }
    bool _wait(Thread& thread) override;
    void print(std::ostream& out) const override;

   private:
    Barrier* barrier_;
  };

  explicit Barrier(const std::string& name = std::string());
  ~Barrier() override;

  bool opened() const { return opened_; }
  Inverted& inverted() { return inverted_; }
  /// Opens, emits `changed(true)`, wakes the waiters; returns how many.
  std::uint32_t open();
  /// Closes, emits `changed(false)`, wakes the inverted view's waiters.
  std::uint32_t close();

  bool _wait(Thread& thread) override;
  void print(std::ostream& out) const override;

  LazySignal<void(bool)> changed;

 private:
  bool opened_ = false;
  Inverted inverted_;
};

}  // namespace sched
