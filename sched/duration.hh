#pragma once
// The scheduler's time spans: signed 64-bit counts of microseconds.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace sched {

/// Duration is the scheduler's time span, a signed 64-bit microsecond count.
using Duration = std::chrono::duration<std::int64_t, std::micro>;
/// A time limit; absent means no limit.
using OptionalDuration = std::optional<Duration>;
/// Timers and timed waits run on the monotonic clock.
using Clock = std::chrono::steady_clock;

Duration duration_milliseconds(std::int32_t n);
Duration duration_seconds(std::int32_t n);
Duration duration_minutes(std::int32_t n);
Duration duration_hours(std::int32_t n);

/// `now + delay`, saturated at the clock's ends instead of overflowing.
Clock::time_point deadline_after(Duration delay);

/// "HH:MM:SS.ffffff", with a leading '-' for negative spans.
std::string duration_string(Duration duration);

}  // namespace sched
