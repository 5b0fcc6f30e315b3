#pragma once
// Named limits of the support library, kept together so that a reviewer sees
// every ceiling in one place.

#include <cstddef>
#include <cstdint>

namespace vimo {
namespace limits {

/// Smallest storage a non-null Buffer keeps, so that an emptied buffer can be
/// appended to without a first allocation.
constexpr std::uint32_t buffer_minimum_capacity = 4;
/// Below this size a growing buffer jumps straight to it.
constexpr std::uint32_t buffer_small_capacity = 32;
/// Up to this size a growing buffer doubles; above it it grows by half.
constexpr std::uint32_t buffer_doubling_limit = 4096;

/// Views whose share of printable bytes is below this ratio print as hex.
constexpr double printable_ratio = 0.8;
/// With std::ios::fixed, views longer than this print abbreviated ...
constexpr std::uint32_t abbreviate_above = 20;
/// ... as this many bytes from each end.
constexpr std::uint32_t abbreviated_part = 10;
/// Width of a dump line, margin and indentation included.
constexpr std::uint32_t dump_width = 78;

/// Areas of the fixed stream buffer.
constexpr std::uint32_t stream_area = 4096;
/// Smallest area the append stream buffer hands out.
constexpr std::uint32_t append_area = 512;

/// Plain bytes the base64 encoder collects before writing them out.
constexpr std::uint32_t base64_encode_area = 4096;
/// Characters the base64 decoder reads per step: a multiple of 4, whose
/// 4095 bytes fill its decode area.
constexpr std::uint32_t base64_read_chunk = 5460;

/// Chunk in which files are read into archives: bounds memory per file, and
/// small enough to stay in cache between the read and the compression (a
/// fresh multi-megabyte buffer per file cost a page fault per 4 KiB).
constexpr std::uint64_t archive_chunk = 64 * 1024;
/// Block size used when reading archives.
constexpr std::size_t archive_read_block = 10240;
/// Default bounds of one extraction, for archives whose expected size is not
/// known: the bytes of its files (sparse holes counted, since a copy fills
/// them) and its entries. Callers that know what the archive should hold
/// pass tighter ones.
constexpr std::uint64_t extract_bytes = std::uint64_t(16) << 30;
constexpr std::uint64_t extract_entries = 1000000;
/// Links followed one after the other while checking where an extracted
/// link leads; a longer chain (a loop among them) is refused.
constexpr unsigned archive_link_hops = 40;
/// Blocks in which compressed archives are read and decoded.
constexpr std::size_t archive_decode_chunk = 64 * 1024;
/// Times propose_name may be asked for another top-level name before the
/// archive gives up (a proposer that keeps answering taken names would loop).
constexpr unsigned archive_name_attempts = 10000;

/// Directory depth at which total_size stops following links to directories;
/// a deeper tree is taken to be a cycle of links.
constexpr unsigned total_size_depth = 256;

}  // namespace limits
}  // namespace vimo
