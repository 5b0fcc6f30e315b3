/*
 * Builds time spans from whole units, turns them into clock deadlines and formats them for
 * messages.
 */
#include "sched/duration.hh"

#include <cstdio>
#include <limits>

namespace sched {

// Widened before multiplying, because 60 minutes are already 3,600,000,000 microseconds, too many
// for 32 bits. Even the largest hour count fits in 64 bits.
Duration duration_milliseconds(std::int32_t n) { return Duration(std::int64_t(n) * 1000); }
Duration duration_seconds(std::int32_t n) { return Duration(std::int64_t(n) * 1000000); }
Duration duration_minutes(std::int32_t n) { return Duration(std::int64_t(n) * 60 * 1000000); }
Duration duration_hours(std::int32_t n) { return Duration(std::int64_t(n) * 3600 * 1000000); }

Clock::time_point deadline_after(Duration delay) {
  using Rep = Clock::duration::rep;
  // Read once, so that the range checks and the returned sum use the same instant. The checks
  // subtract from the limit instead of adding to base, as the sum itself could overflow.
  const Clock::time_point now = Clock::now();
  const Rep base = now.time_since_epoch().count();
  const Rep step = std::chrono::duration_cast<Clock::duration>(delay).count();
  // A delay beyond the range of the clock's representation saturates.
  if (delay > std::chrono::duration_cast<Duration>(Clock::duration::max()) ||
      (step > 0 && base > std::numeric_limits<Rep>::max() - step))
    return Clock::time_point::max();
  if (delay < std::chrono::duration_cast<Duration>(Clock::duration::min()) ||
      (step < 0 && base < std::numeric_limits<Rep>::min() - step))
    return Clock::time_point::min();
  return now + Clock::duration(step);
}

std::string duration_string(Duration duration) {
  std::int64_t us = duration.count();
  const bool negative = us < 0;
  // Work on the magnitude as unsigned so the most negative value is exact.
  std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(us) : std::uint64_t(us);
  // For -1,500,000 the magnitude gives a fraction of 500000 and 1 second, printed as
  // "-00:00:01.500000". Hours do not wrap into days: 90,000 seconds print as "25:00:00.000000".
  const std::uint64_t fraction = magnitude % 1000000;
  std::uint64_t seconds = magnitude / 1000000;
  char text[64];
  std::snprintf(text, sizeof text, "%s%02llu:%02llu:%02llu.%06llu", negative ? "-" : "",
                static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned long long>(seconds / 60 % 60),
                static_cast<unsigned long long>(seconds % 60),
                static_cast<unsigned long long>(fraction));
  return text;
}

}  // namespace sched
