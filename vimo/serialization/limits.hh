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

/// Longest JSON document, in bytes, that the readers take from outside
/// (server answers, notifications, stored files). A tree costs at most
/// about 40 bytes of memory per byte of text (a long array of one-digit
/// numbers or empty objects), so this also bounds the memory of one
/// document.
constexpr std::size_t json_document_bytes = 16u << 20;

/// Longest hexadecimal text of a big number field (a 16384-bit number).
constexpr std::size_t bignum_hex_digits = 4096 + 1;

}  // namespace limits
}  // namespace serialization
}  // namespace vimo
