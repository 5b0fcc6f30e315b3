#pragma once
// The base of everything a coroutine can wait on.

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "sched/duration.hh"
#include "vimo/core/printable.hh"

namespace sched {

class Thread;

/// Waitable is an object coroutines wait on: it keeps its waiters in arrival
/// order, wakes them, and can hand an exception to the ones it wakes.
///
/// Kinds differ in their wait registration (`_wait`: must a waiter block at
/// all?) and in what wakes the waiters. All members run on the scheduler's
/// thread. A waitable must have no waiters when it is destroyed.
class Waitable : public vimo::Printable {
 public:
  using Waiters = std::vector<Thread*>;

  explicit Waitable(const std::string& name = std::string());
  /// Takes over the source's waiters and exception; slots stay behind.
  Waitable(Waitable&& source);
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;
  ~Waitable() override;

  const std::string& name() const { return name_; }
  const Waiters& waiters() const { return waiters_; }

  /// Makes the current coroutine wait on this waitable. Suspends. Returns
  /// false only when `timeout` expired first; rethrows an error handed over
  /// by the waitable, or the coroutine's termination.
  bool wait(OptionalDuration timeout = OptionalDuration());

  /// Stores `exception` for the coroutines woken next.
  void raise(const std::exception_ptr& exception);
  /// Builds an E from `args` and stores it like `raise`, keeping its class;
  /// whatever building E throws is stored instead. Never throws.
  template <class E, class... Args>
  void _raise(Args&&... args) noexcept;
  const std::exception_ptr& exception() const { return exception_; }

  /// Wakes every waiter; returns how many. Clears the stored exception and
  /// emits `signaled`, also when nobody waited.
  std::uint32_t wake_all();

  /// Emitted after every wake-up, also when nobody was waiting.
  boost::signals2::signal<void()>& signaled();

  void print(std::ostream& out) const override;

  // Wait registration, for the coroutine's wait machinery.
  /// Registers `thread`; false means it need not wait (and is not registered).
  virtual bool _wait(Thread& thread);
  /// Withdraws a registered coroutine.
  virtual void _unwait(Thread& thread);
  /// Wakes the earliest waiter; returns it, or null when none waited.
  virtual Thread* _signal_one();

 protected:
  void emit_signaled() {
    if (signaled_) (*signaled_)();
  }

 private:
  std::string name_;
  Waiters waiters_;
  std::exception_ptr exception_;
  std::unique_ptr<boost::signals2::signal<void()>> signaled_;  // made on first use
};

/// Prints one waitable as itself, several as "[a, b]".
std::ostream& operator<<(std::ostream& out, const std::vector<Waitable*>& waitables);

template <class E, class... Args>
void Waitable::_raise(Args&&... args) noexcept {
  try {
    throw E(std::forward<Args>(args)...);
  } catch (...) {
    raise(std::current_exception());
  }
}

}  // namespace sched
