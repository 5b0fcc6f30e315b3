#pragma once
// Work on the session's lists cut into slices that give the engine thread
// back.
#include <cstdint>

#include "engine/state/state.hh"
#include "sched/core/work_slice.hh"

namespace engine {

/// SessionSlice is a sched::WorkSlice for work on what the session holds
/// (its users, its transactions): while the thread is given back a
/// sign-out may reset the session, and `step` says whether the session
/// the work began in is still the State's.
class SessionSlice {
 public:
  explicit SessionSlice(const State& state) : state_(state), began_(state.sessions_reset) {}

  /// Between two steps: gives the thread back once the slice is used up;
  /// false when the session ended meanwhile (the work stops then).
  bool step() {
    slice_.step();
    return state_.sessions_reset == began_;
  }

 private:
  const State& state_;
  const std::uint64_t began_;
  sched::WorkSlice slice_;
};

}  // namespace engine
