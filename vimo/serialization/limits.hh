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
/// vimo::json::TooLargeError.
constexpr std::size_t json_document_bytes = 8u << 20;

/// Most values (objects, arrays, strings, numbers, booleans and nulls, each
/// counting one) in a JSON document from outside; past it the readers raise
/// vimo::json::TooLargeError, having made no more. The bytes alone do not
/// bound a tree: values of two to four bytes of text each cost 17 to 36
/// bytes of memory per byte (`json_bench --memory` measures it), about
/// 300 MB for a document at the byte limit; at this many values the
/// costliest tree (one-member objects) holds 145 MiB. The densest answer the
/// service sends, a link's list of files, takes three values per file: a
/// link of 100,000 files (a hand-over's limit) holds 300,000.
constexpr std::size_t json_elements = 1u << 20;

/// Longest hexadecimal text of a big number field (a 16384-bit number).
constexpr std::size_t bignum_hex_digits = 4096 + 1;

}  // namespace limits
}  // namespace serialization
}  // namespace vimo
