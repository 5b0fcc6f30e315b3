#pragma once
// net/framing/: packets, digest-checked frames on a byte stream, the channel multiplexer.
// The 32-bit big-endian numbers of the peer wire: frame lengths and channel
// numbers (signed ones as their two's-complement bit pattern).
#include <cstdint>
#include <iosfwd>

namespace net {

/// Writes `value` as four bytes, most significant first. Raises
/// net::FrameError when `out` is not good before; whatever the stream
/// raises while writing passes. The stream's state is good again after.
void write_uint32_be(std::ostream& out, std::uint32_t value);

/// Reads four bytes, most significant first. Raises net::FrameError when
/// `in` is not good before, net::ShortRead when it ends before four bytes;
/// whatever the stream raises while reading passes. The stream's state is
/// good again after.
std::uint32_t read_uint32_be(std::istream& in);

/// Reads exactly `size` bytes into `data`, or raises net::ShortRead naming
/// `what` (the stream's own errors pass).
void read_fully(std::istream& in, void* data, std::size_t size, const char* what);

}  // namespace net
