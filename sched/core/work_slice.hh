#pragma once
// Long work on a coroutine, cut into slices that give the thread back.

#include <cstdint>

#include "sched/duration.hh"
#include "sched/limits.hh"

namespace sched {

/// WorkSlice is a clock for work whose length grows with its data (a list
/// rebuilt, records read back): called between two steps, `step` gives the
/// thread back for a pass once the work has run for `length` since it began
/// or last gave way, so that the scheduler's other coroutines, its timers
/// and sockets, and calls from other threads wait about one slice, not the
/// whole work.
///
///     sched::WorkSlice slice;
///     for (const auto& entry : entries) {
///       slice.step();
///       restore(entry);
///     }
///
/// A step costs a clock reading: for steps of a microsecond or more. Other
/// coroutines run where it gives way, so what the work holds across a step
/// (iterators, references into shared containers) must survive them.
class WorkSlice {
 public:
  explicit WorkSlice(Duration length = Duration(limits::work_slice_us));

  /// Between two steps of the work: when the slice is used up, yields (the
  /// I/O service is polled before the coroutine resumes) and starts the
  /// next slice; else returns at once. Suspends only then, and only on a
  /// coroutine (outside one it never yields); the coroutine's termination
  /// is raised where it yields.
  void step();
  /// How often it gave the thread back.
  std::uint32_t yields() const { return yields_; }

 private:
  Duration length_;
  Clock::time_point until_;
  std::uint32_t yields_ = 0;
};

}  // namespace sched
