#pragma once
// sched/sync/: what coroutines wait on together: signals, gates, counts, locks, channels.
// A Boost signal made only when someone connects to it.

#include <memory>
#include <utility>

#include <boost/signals2/signal.hpp>

namespace sched {

/// LazySignal is a `boost::signals2::signal` that exists only once a slot
/// connects: emitting with no slot costs a test, and an object that
/// nobody watches never builds the signal (a few allocations and a mutex).
///
///     sched::LazySignal<void(bool)> changed;
///     changed.connect([](bool opened) { ... });
///     changed(true);
template <class Signature>
class LazySignal {
 public:
  using Signal = boost::signals2::signal<Signature>;

  template <class... Args>
  boost::signals2::connection connect(Args&&... args) {
    return signal().connect(std::forward<Args>(args)...);
  }
  /// Calls the connected slots, if any.
  template <class... Args>
  void operator()(Args&&... args) {
    if (signal_) (*signal_)(std::forward<Args>(args)...);
  }
  /// The signal itself, made on first use.
  Signal& signal() {
    if (!signal_) signal_ = std::make_unique<Signal>();
    return *signal_;
  }

 private:
  std::unique_ptr<Signal> signal_;
};

}  // namespace sched
