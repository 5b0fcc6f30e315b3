#pragma once
// A lock that coroutines take by waiting on it.

#include "sched/core/waitable.hh"

namespace sched {

/// Mutex is a coroutine lock: waiting on it returns holding it; ownership
/// passes to waiters first come, first served.
///
///     sched::Mutex mutex;
///     { sched::Mutex::Lock lock(mutex); /* exclusive part, may wait */ }
class Mutex : public Waitable {
 public:
  /// Lock is a scoped guard: takes the mutex (suspending while it is held
  /// by another coroutine) and releases it when destroyed.
  class Lock {
   public:
    explicit Lock(Mutex& mutex);
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock();

   private:
    Mutex* mutex_;
  };

  Mutex();
  /// Hands the lock to the earliest waiter (true) or frees it (false).
  virtual bool release();
  bool locked() const { return locked_; }

  bool _wait(Thread& thread) override;

 private:
  bool locked_ = false;
};

}  // namespace sched
