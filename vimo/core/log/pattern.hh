#pragma once
// Matching of component names against filter patterns.

#include <string_view>

namespace vimo {
namespace log {

/// Whether `pattern` covers the whole of `name`: '*' matches any run of
/// characters, '?' any one character, letters compare without case.
bool matches(std::string_view pattern, std::string_view name);

}  // namespace log
}  // namespace vimo
