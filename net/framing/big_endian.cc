/*
 * Moves 32-bit numbers over byte streams, most significant byte first, by shifting, so the host's
 * own byte order plays no part. Both number functions refuse a stream that is already bad, then
 * hold a state guard while they work. Reading goes through read_fully, which turns a short read
 * into ShortRead.
 */
#include "net/framing/big_endian.hh"

#include <istream>
#include <limits>
#include <ostream>

#include "net/framing/frame_error.hh"
#include "vimo/bytes/stream.hh"

namespace net {
namespace {
constexpr const char* not_good_write = "cannot write a number: the stream has failed";
constexpr const char* not_good_read = "cannot read a number: the stream has failed";
}  // namespace

void write_uint32_be(std::ostream& out, std::uint32_t value) {
  if (!out.good()) throw FrameError(not_good_write);
  vimo::StreamStateGuard guard(out);
  // Each cast keeps the low eight bits: 258 goes out as 0, 0, 1, 2.
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  out.write(bytes, 4);
}

std::uint32_t read_uint32_be(std::istream& in) {
  if (!in.good()) throw FrameError(not_good_read);
  vimo::StreamStateGuard guard(in);
  unsigned char bytes[4];
  read_fully(in, bytes, 4, "a 4-byte number");
  // Widening before the shift keeps a top byte of 128 or more out of the sign bit of an int.
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

void read_fully(std::istream& in, void* data, std::size_t size, const char* what) {
  auto* at = static_cast<char*>(data);
  std::size_t got = 0;
  // std::streamsize is signed: very large reads go in slices.
  constexpr std::size_t slice = std::numeric_limits<std::streamsize>::max() / 2;
  // A size of zero skips the loop and leaves the stream untouched.
  while (got < size) {
    const std::size_t want = std::min(size - got, slice);
    in.read(at + got, static_cast<std::streamsize>(want));
    const auto n = static_cast<std::size_t>(in.gcount());
    got += n;
    if (n < want) throw ShortRead(what, size, got);
  }
}

}  // namespace net
