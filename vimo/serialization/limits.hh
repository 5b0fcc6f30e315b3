#pragma once
// Named limits of the serialization framework and the JSON layer.
#include <cstddef>

namespace vimo {
namespace serialization {
namespace limits {

/// Deepest nesting of arrays and objects a JSON text may have. Trees are
/// written and destroyed recursively, so outside text must not nest
/// without bound.
constexpr std::size_t json_depth = 512;

/// Longest hexadecimal text of a big number field (a 16384-bit number).
constexpr std::size_t bignum_hex_digits = 4096 + 1;

}  // namespace limits
}  // namespace serialization
}  // namespace vimo
