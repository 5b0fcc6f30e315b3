#pragma once
// Named limits of the transfer code.
#include <cstddef>
#include <cstdint>

namespace engine {
namespace transfer {
namespace limits {

/// Longest transaction identifier a buffer accepts; it names a directory.
constexpr std::size_t transaction_id_bytes = 128;
/// Longest relative file name a manifest may carry.
constexpr std::size_t file_name_bytes = 4096;
/// Largest manifest or metadata file read from a store: a file list of
/// about a hundred thousand entries.
constexpr std::uint64_t manifest_bytes = 16 * 1024 * 1024;
/// Digits of a chunk's offset in its name: every 64-bit offset fits.
constexpr int offset_digits = 20;

}  // namespace limits
}  // namespace transfer
}  // namespace engine
