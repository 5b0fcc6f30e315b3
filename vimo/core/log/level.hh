#pragma once
// Log levels and message types.

#include <string>

namespace vimo {
namespace log {

/// 0 shows nothing, 1 is the default (ordinary messages, warnings, errors),
/// 2 to 4 are ever more verbose.
using Level = int;

/// The kind of a message; it does not take part in filtering.
using Type = int;
constexpr Type info = 0;
constexpr Type warning = 1;
constexpr Type error = 2;

/// The name of a level ("none", "log", "trace", "debug", "spew"); the empty
/// text for a value outside 0 to 4.
std::string level_name(Level level);

/// The level a name stands for; throws vimo::Error for any other text.
Level parse_level(const std::string& name);

}  // namespace log
}  // namespace vimo
