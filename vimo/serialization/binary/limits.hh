#pragma once
// Named limits of the binary object format: every count read from a stream
// is held against one of these before anything is allocated for it.
#include <cstddef>
#include <cstdint>

namespace vimo {
namespace serialization {
namespace limits {

/// Longest text member a stream may announce (16 MiB). Texts are names,
/// addresses and relative paths; nothing the system writes comes close.
constexpr std::uint32_t binary_text_bytes = 16u << 20;

/// Largest byte buffer a stream may announce (256 MiB). Peer blocks are
/// 256 KiB by default and stored objects are far smaller.
constexpr std::uint64_t binary_buffer_bytes = 256ull << 20;

/// Longest big-number magnitude a stream may announce: a 16384-bit number.
constexpr std::uint32_t binary_bignum_bytes = 16384 / 8;

/// Most elements a sequence may announce.
constexpr std::uint32_t binary_sequence_elements = 1u << 24;

/// Text is copied in pieces of this size through a fixed local array.
constexpr std::size_t binary_text_chunk = 256;

/// When the stream's size is unknown (sockets), a buffer grows by at most
/// this much beyond the bytes that have actually arrived, so a hostile
/// length costs memory only as fast as the peer sends data.
constexpr std::uint32_t binary_growth_step = 64u << 10;

/// Deepest nesting of objects a reader follows (owned pointers can nest
/// without bound in hostile data).
constexpr std::size_t binary_object_depth = 64;

}  // namespace limits
}  // namespace serialization
}  // namespace vimo
