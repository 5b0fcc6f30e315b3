/*
 * Converts between levels and names through one table whose index is the level, so "trace" and 2
 * stand for each other.
 */
#include "vimo/core/log/level.hh"

#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"

namespace vimo {
namespace log {

namespace {
const char* const level_names[] = {"none", "log", "trace", "debug", "spew"};
}

std::string level_name(Level level) {
  if (level < 0 || level > 4) return {};
  return level_names[level];
}

Level parse_level(const std::string& name) {
  // The comparison is exact: "Debug" or " debug" throws.
  for (Level level = 0; level <= 4; ++level)
    if (name == level_names[level]) return level;
  throw Error(format_string("invalid log level '%s'", name));
}

}  // namespace log
}  // namespace vimo
