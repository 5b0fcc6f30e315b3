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
/// (server answers, notifications, stored files); past it they raise
/// vimo::json::TooLargeError. A parsed tree costs at most about 37 bytes of
/// memory per byte of text (a long array of tiny objects; `json_bench
/// --memory` measures it), so this also bounds one document's memory to
/// about 300 MB.
constexpr std::size_t json_document_bytes = 8u << 20;

/// Longest hexadecimal text of a big number field (a 16384-bit number).
constexpr std::size_t bignum_hex_digits = 4096 + 1;

}  // namespace limits
}  // namespace serialization
}  // namespace vimo
