/*
 * Converts between bytes and base64 text, either a whole buffer at a time or through a stream that
 * wraps another one. Both routes share two lookup tables and the same group routines. On the
 * stream, written bytes go from output_area through commit to the wrapped stream, with up to two
 * held back until finalize pads them. Reading pulls fixed chunks in input_area and decodes them
 * into a member array. Closing has to sync before it finalizes, since padding ends the text.
 */
#include "vimo/base64.hh"

#include <array>
#include <cstring>
#include <stdexcept>

#include "vimo/assert.hh"
#include "vimo/format.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("vimo.base64");

namespace vimo {
namespace base64 {

namespace {

constexpr char alphabet[] =
  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// A decoded group fills 24 bits, so the top byte is free to serve as the error flag.
constexpr std::uint32_t invalid = 0xff000000;

// Two characters per 12 bits: the encoder's inner loop is two lookups per
// three bytes.
struct EncodeTable
{
  char pairs[4096][2];
  EncodeTable()
  {
    for (int i = 0; i < 4096; ++i)
    {
      // For i = 0x4d6 the upper six bits give 19, 'T', and the lower six give 22, 'W'.
      pairs[i][0] = alphabet[i >> 6];
      pairs[i][1] = alphabet[i & 63];
    }
  }
};

// One table per position in a group, the value already shifted into place;
// any invalid character sets the top byte, tested once per group.
struct DecodeTable
{
  std::uint32_t d[4][256];
  DecodeTable()
  {
    // Everything starts out invalid, '=' included, so padding that reaches the group decoder is
    // caught by the same test as a stray character.
    for (auto& t : d)
      for (auto& v : t)
        v = invalid;
    for (std::uint32_t i = 0; i < 64; ++i)
    {
      auto const c = static_cast<unsigned char>(alphabet[i]);
      d[0][c] = i << 18;
      d[1][c] = i << 12;
      d[2][c] = i << 6;
      d[3][c] = i;
    }
  }
};

const EncodeTable& encode_table()
{
  static const EncodeTable table;
  return table;
}

const DecodeTable& decode_table()
{
  static const DecodeTable table;
  return table;
}

/// Encodes whole groups: size is a multiple of 3.
void encode_groups(const Byte* in, std::size_t size, char* out)
{
  auto const& t = encode_table().pairs;
  for (std::size_t i = 0; i < size; i += 3, out += 4)
  {
    // "Man" is 0x4d616e; its halves 0x4d6 and 0x16e look up "TW" and "Fu".
    std::uint32_t const v = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
    std::memcpy(out, t[v >> 12], 2);
    std::memcpy(out + 2, t[v & 0xfff], 2);
  }
}

/// Encodes the last one or two bytes with their padding into 4 characters.
void encode_tail(const Byte* in, int size, char* out)
{
  // A missing second byte counts as zero: the single byte 0x4d gives v = 0x4d0000, whose top two
  // sextets are 19 and 16, so the result is "TQ==".
  std::uint32_t const v = in[0] << 16 | (size == 2 ? in[1] << 8 : 0);
  out[0] = alphabet[v >> 18];
  out[1] = alphabet[(v >> 12) & 63];
  out[2] = size == 2 ? alphabet[(v >> 6) & 63] : '=';
  out[3] = '=';
}

// Scans again for the first offender once decode_groups has seen the flag. Table 0 is enough, as
// the four tables mark the same characters invalid. The text must hold such a character, or the
// scan ends in unreachable().
[[noreturn]] void bad_character(const char* text, std::size_t size,
                                std::uint64_t base)
{
  auto const& d = decode_table().d;
  for (std::size_t i = 0; i < size; ++i)
    if (d[0][static_cast<unsigned char>(text[i])] == invalid)
    {
      auto const c = static_cast<unsigned char>(text[i]);
      if (c == '=')
        throw DecodeError(format_string(
          "base64 padding inside the text at offset %s", base + i));
      throw DecodeError(format_string(
        "invalid base64 character 0x%02x at offset %s", int(c), base + i));
    }
  unreachable();
}

/// Decodes whole unpadded groups (size a multiple of 4) and returns the
/// number of bytes written; base is the offset of text in the whole, for
/// the error message.
std::size_t decode_groups(const char* text, std::size_t size, Byte* out,
                          std::uint64_t base)
{
  auto const& d = decode_table().d;
  auto const in = reinterpret_cast<const unsigned char*>(text);
  std::uint32_t bad = 0;
  Byte* const start = out;
  for (std::size_t i = 0; i < size; i += 4, out += 3)
  {
    std::uint32_t const v =
      d[0][in[i]] | d[1][in[i + 1]] | d[2][in[i + 2]] | d[3][in[i + 3]];
    // Errors are gathered here and tested after the loop, so when one is reported out already
    // holds bytes from the faulty text; callers must not use them.
    bad |= v;
    out[0] = Byte(v >> 16);
    out[1] = Byte(v >> 8);
    out[2] = Byte(v);
  }
  if (bad & invalid)
    bad_character(text, size, base);
  return out - start;
}

/// Decodes the last group of a text, which may be padded.
std::size_t decode_last(const char* group, Byte* out, std::uint64_t base)
{
  int const padding = group[3] != '=' ? 0 : group[2] != '=' ? 1 : 2;
  if (padding == 0)
    return decode_groups(group, 4, out, base);
  // 'A' stands for zero bits, so "TQ==" is decoded as "TQAA" to 4d 00 00, of which one byte is
  // kept. The first two characters are copied unchanged, so an '=' among them is still refused.
  char copy[4] = {group[0], group[1], padding == 1 ? group[2] : 'A', 'A'};
  Byte bytes[3];
  decode_groups(copy, 4, bytes, base);
  std::memcpy(out, bytes, 3 - padding);
  return 3 - padding;
}

bool line_break(char c)
{
  return c == '\n' || c == '\r';
}

} // namespace

/*-------.
| Sizes  |
`-------*/

std::uint64_t encoded_size(ReadOnlyWeakBuffer bytes)
{
  // Computed in 64 bits, since the result can exceed a buffer size; 4 bytes give (4 + 2) / 3 * 4 =
  // 8.
  return (std::uint64_t(bytes.size()) + 2) / 3 * 4;
}

Buffer::Size decoded_size(ReadOnlyWeakBuffer text)
{
  auto const n = text.size();
  Buffer::Size padding = 0;
  if (n >= 1 && text.data()[n - 1] == '=')
    ++padding;
  if (n >= 2 && text.data()[n - 2] == '=')
    ++padding;
  // Eight characters ending in "==" give 6 - 2 = 4 bytes. The comparison below keeps a lone '='
  // from wrapping below zero.
  Buffer::Size const whole = n / 4 * 3;
  return whole > padding ? whole - padding : 0;
}

/*----------------------.
| Whole-buffer helpers  |
`----------------------*/

Buffer encode(ReadOnlyWeakBuffer bytes)
{
  VIMO_LOG(2, "encode %s bytes", bytes.size());
  std::uint64_t const size = encoded_size(bytes);
  if (size > std::numeric_limits<Buffer::Size>::max())
    throw std::length_error(format_string(
      "base64 text of %s bytes would not fit a buffer", bytes.size()));
  Buffer out(static_cast<Buffer::Size>(size));
  auto const whole = bytes.size() - bytes.size() % 3;
  auto const text = reinterpret_cast<char*>(out.data());
  encode_groups(bytes.data(), whole, text);
  if (whole != bytes.size())
    encode_tail(bytes.data() + whole, bytes.size() - whole,
                text + whole / 3 * 4);
  return out;
}

Buffer decode(ReadOnlyWeakBuffer text)
{
  VIMO_LOG(2, "decode %s characters", text.size());
  auto const chars = reinterpret_cast<const char*>(text.data());
  std::size_t n = text.size();
  while (n > 0 && line_break(chars[n - 1]))
    --n;
  if (n % 4)
    throw DecodeError(format_string(
      "base64 text of %s characters does not end on a whole group", n));
  // Must come before the split below, where n - 4 would wrap for an empty text. The last group is
  // split off because it alone may carry padding.
  if (n == 0)
    return Buffer();
  // At most three bytes per four characters of text actually present: no
  // allocation follows from a length the text merely claims.
  Buffer out(Buffer::Size(n / 4 * 3));
  std::size_t size = decode_groups(chars, n - 4, out.data(), 0);
  size += decode_last(chars + n - 4, out.data() + size, n - 4);
  out.size(Buffer::Size(size));
  return out;
}

/*-------------.
| StreamBuffer |
`-------------*/

StreamBuffer::StreamBuffer(std::iostream& stream)
  : _stream(stream)
  , _pending(0)
  , _ignored(0)
  , _finished(false)
{
}

void StreamBuffer::print(std::ostream& out) const
{
  out << "base64 stream buffer";
}

void StreamBuffer::_put(const char* text, std::size_t size)
{
  std::streambuf* sink = this->_stream.rdbuf();
  if (!sink || sink->sputn(text, size) != std::streamsize(size))
    throw Error(format_string(
      "%s: the wrapped stream refused base64 text", *this));
}

WeakBuffer StreamBuffer::output_area()
{
  return {this->_encode_area + this->_pending,
          Size(sizeof(this->_encode_area) - this->_pending)};
}

// With 2 bytes pending, committing 5 makes 7: six are written as 8 characters and one moves to the
// front for next time. size must not exceed the area handed out by output_area.
void StreamBuffer::commit(Size size)
{
  Size const total = size + this->_pending;
  VIMO_LOG(2, "%s: %s bytes to encode", *this, total);
  Size const keep = total % 3;
  Size const whole = total - keep;
  this->_pending = keep;
  if (whole == 0)
    return;
  VIMO_LOG(3, "%s: encode %s bytes", *this, whole);
  char text[sizeof(this->_encode_area) / 3 * 4];
  encode_groups(this->_encode_area, whole, text);
  // Move the rest first: should the sink throw, the bytes stay consistent.
  Byte rest[2];
  std::memcpy(rest, this->_encode_area + whole, keep);
  std::memcpy(this->_encode_area, rest, keep);
  if (keep)
    VIMO_LOG(3, "%s: keep %s bytes for the next group", *this, keep);
  this->_put(text, whole / 3 * 4);
}

// Clears the pending count before writing, so a second call, or one after a failed write, adds no
// second padded group.
void StreamBuffer::finalize()
{
  if (this->_pending == 0)
    return;
  VIMO_LOG(3, "%s: write the last %s bytes", *this, this->_pending);
  check_assert(this->_pending <= 2, "at most two bytes pending", __FILE__,
               __LINE__);
  char text[4];
  encode_tail(this->_encode_area, this->_pending, text);
  this->_pending = 0;
  this->_put(text, 4);
}

// Returns a view into _decode_area, which the next call overwrites; an empty view means the end of
// the text.
WeakBuffer StreamBuffer::input_area()
{
  VIMO_LOG(3, "%s: read %s characters", *this, read_chunk);
  char chunk[read_chunk];
  this->_stream.read(chunk, read_chunk);
  std::size_t count = static_cast<std::size_t>(this->_stream.gcount());
  VIMO_LOG(4, "%s: got %s characters", *this, count);
  // A short read marks the end of the wrapped stream. A full chunk skips the group check below, so
  // read_chunk has to be a multiple of 4.
  bool const last = count < read_chunk;
  if (last)
  {
    // The end of the text: a trailing line break is not part of it.
    std::size_t n = count;
    while (n > 0 && line_break(chunk[n - 1]))
      --n;
    this->_ignored = int(count - n);
    if (this->_ignored)
      VIMO_LOG(3, "%s: ignore %s trailing line breaks", *this,
               this->_ignored);
    count = n;
    if (count % 4)
      throw DecodeError(format_string(
        "base64 text ends with %s characters that are no whole group",
        count % 4));
  }
  if (count == 0)
    return {};
  // Checked after the empty case, so a final chunk of nothing but line breaks may still follow the
  // padding.
  if (this->_finished)
    throw DecodeError("base64 text goes on after its padding");
  std::size_t decoded = 0;
  if (chunk[count - 1] == '=')
  {
    this->_finished = true;
    decoded = decode_groups(chunk, count - 4, this->_decode_area, 0);
    decoded += decode_last(chunk + count - 4, this->_decode_area + decoded,
                           count - 4);
  }
  else
    decoded = decode_groups(chunk, count, this->_decode_area, 0);
  VIMO_LOG(4, "%s: decoded %s bytes", *this, decoded);
  return {this->_decode_area, Size(decoded)};
}

/*-------.
| Stream |
`-------*/

Stream::Stream(std::iostream& stream)
  : IOStream(new StreamBuffer(stream))
  , _buffer(static_cast<StreamBuffer*>(this->rdbuf()))
  , _stream(stream)
  , _closed(false)
{
}

void Stream::close()
{
  if (this->_closed)
    return;
  // Set first, so that after a failure here the destructor does not try to write again.
  this->_closed = true;
  // Bytes still waiting in the stream buffer have to be encoded before finalize pads the
  // remainder, or the padding would land inside the text.
  this->_buffer->pubsync();
  this->_buffer->finalize();
  IOStream::close();
}

Stream::~Stream()
{
  VIMO_LOG(2, "%s: close", *this->_buffer);
  if (this->_closed)
    return;
  this->_closed = true;
  // An exception leaving the destructor would end the program, so a failed write is only logged;
  // call close() to learn of it.
  try
  {
    this->_buffer->pubsync();
    this->_buffer->finalize();
  }
  catch (...)
  {
    VIMO_ERROR("%s: base64 text is incomplete: %s", *this->_buffer,
               exception_string());
  }
}

} // namespace base64
} // namespace vimo
