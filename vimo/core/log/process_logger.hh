#pragma once
// The process logger that every log statement writes to, and the cache of
// each statement's level.

#include <atomic>
#include <cstdint>
#include <string>

#include "vimo/core/log/level.hh"
#include "vimo/core/log/logger.hh"

namespace vimo {
namespace log {

/// The process logger, built on first use from the environment: a text
/// logger on the log file, or on standard error. A bad setting is reported
/// once on standard error and the defaults are used.
Logger& logger();

/// Installs `replacement` as the process logger; open scopes keep nesting.
void logger(LoggerHolder replacement);

/// Whether a message of `level` for `component` shows.
bool enabled(Type type, Level level, const std::string& component);

/// Site is the per-statement cache of its component's level, so that a
/// statement that does not show costs two relaxed loads.
class Site {
 public:
  constexpr Site() = default;

  bool enabled(const char* component, Level level) {
    const std::uint64_t cached = cache_.load(std::memory_order_relaxed);
    if ((cached >> 8) == generation_.load(std::memory_order_relaxed))
      return static_cast<Level>(cached & 0xff) >= level;
    return refresh(component) >= level;
  }

  /// Counts logger replacements; a change invalidates every site's cache.
  static std::atomic<std::uint64_t> generation_;

 private:
  Level refresh(const char* component);

  std::atomic<std::uint64_t> cache_{0};
};

}  // namespace log
}  // namespace vimo
