#include "vimo/bytes/base64.hh"

#include <array>
#include <cstring>
#include <stdexcept>

#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vimo.base64");

namespace vimo {
namespace base64 {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint32_t invalid = 0xff000000;

// Two characters per 12 bits: the encoder's inner loop is two lookups per
// three bytes.
struct EncodeTable {
  char pairs[4096][2];
  EncodeTable() {
    for (int i = 0; i < 4096; ++i) {
      pairs[i][0] = alphabet[i >> 6];
      pairs[i][1] = alphabet[i & 63];
    }
  }
};

// One table per position in a group, the value already shifted into place;
// any invalid character sets the top byte, tested once per group.
struct DecodeTable {
  std::uint32_t d[4][256];
  DecodeTable() {
    for (auto& t : d)
      for (auto& v : t) v = invalid;
    for (std::uint32_t i = 0; i < 64; ++i) {
      const auto c = static_cast<unsigned char>(alphabet[i]);
      d[0][c] = i << 18;
      d[1][c] = i << 12;
      d[2][c] = i << 6;
      d[3][c] = i;
    }
  }
};

const EncodeTable& encode_table() {
  static const EncodeTable table;
  return table;
}

const DecodeTable& decode_table() {
  static const DecodeTable table;
  return table;
}

/// Encodes whole groups: size is a multiple of 3.
void encode_groups(const Byte* in, std::size_t size, char* out) {
  const auto& t = encode_table().pairs;
  for (std::size_t i = 0; i < size; i += 3, out += 4) {
    const std::uint32_t v = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
    std::memcpy(out, t[v >> 12], 2);
    std::memcpy(out + 2, t[v & 0xfff], 2);
  }
}

/// Encodes the last one or two bytes with their padding into 4 characters.
void encode_tail(const Byte* in, int size, char* out) {
  const std::uint32_t v = in[0] << 16 | (size == 2 ? in[1] << 8 : 0);
  out[0] = alphabet[v >> 18];
  out[1] = alphabet[(v >> 12) & 63];
  out[2] = size == 2 ? alphabet[(v >> 6) & 63] : '=';
  out[3] = '=';
}

[[noreturn]] void bad_character(const char* text, std::size_t size, std::uint64_t base) {
  const auto& d = decode_table().d;
  for (std::size_t i = 0; i < size; ++i)
    if (d[0][static_cast<unsigned char>(text[i])] == invalid) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == '=')
        throw DecodeError(format_string("base64 padding inside the text at offset %s", base + i));
      throw DecodeError(
          format_string("invalid base64 character 0x%02x at offset %s", int(c), base + i));
    }
  unreachable();
}

/// Decodes whole unpadded groups (size a multiple of 4) and returns the
/// number of bytes written; base is the offset of text in the whole, for
/// the error message.
std::size_t decode_groups(const char* text, std::size_t size, Byte* out, std::uint64_t base) {
  const auto& d = decode_table().d;
  const auto in = reinterpret_cast<const unsigned char*>(text);
  std::uint32_t bad = 0;
  Byte* const start = out;
  for (std::size_t i = 0; i < size; i += 4, out += 3) {
    const std::uint32_t v = d[0][in[i]] | d[1][in[i + 1]] | d[2][in[i + 2]] | d[3][in[i + 3]];
    bad |= v;
    out[0] = Byte(v >> 16);
    out[1] = Byte(v >> 8);
    out[2] = Byte(v);
  }
  if (bad & invalid) bad_character(text, size, base);
  return out - start;
}

/// Decodes the last group of a text, which may be padded.
std::size_t decode_last(const char* group, Byte* out, std::uint64_t base) {
  const int padding = group[3] != '=' ? 0 : group[2] != '=' ? 1 : 2;
  if (padding == 0) return decode_groups(group, 4, out, base);
  char copy[4] = {group[0], group[1], padding == 1 ? group[2] : 'A', 'A'};
  Byte bytes[3];
  decode_groups(copy, 4, bytes, base);
  std::memcpy(out, bytes, 3 - padding);
  return 3 - padding;
}

bool line_break(char c) { return c == '\n' || c == '\r'; }

}  // namespace

std::uint64_t encoded_size(ReadOnlyWeakBuffer bytes) {
  return (std::uint64_t(bytes.size()) + 2) / 3 * 4;
}

Buffer::Size decoded_size(ReadOnlyWeakBuffer text) {
  const auto n = text.size();
  Buffer::Size padding = 0;
  if (n >= 1 && text.data()[n - 1] == '=') ++padding;
  if (n >= 2 && text.data()[n - 2] == '=') ++padding;
  const Buffer::Size whole = n / 4 * 3;
  return whole > padding ? whole - padding : 0;
}

Buffer encode(ReadOnlyWeakBuffer bytes) {
  VIMO_LOG(2, "encode %s bytes", bytes.size());
  const std::uint64_t size = encoded_size(bytes);
  if (size > std::numeric_limits<Buffer::Size>::max())
    throw std::length_error(
        format_string("base64 text of %s bytes would not fit a buffer", bytes.size()));
  Buffer out(static_cast<Buffer::Size>(size));
  const auto whole = bytes.size() - bytes.size() % 3;
  const auto text = reinterpret_cast<char*>(out.data());
  encode_groups(bytes.data(), whole, text);
  if (whole != bytes.size())
    encode_tail(bytes.data() + whole, bytes.size() - whole, text + whole / 3 * 4);
  return out;
}

Buffer decode(ReadOnlyWeakBuffer text) {
  VIMO_LOG(2, "decode %s characters", text.size());
  const auto chars = reinterpret_cast<const char*>(text.data());
  std::size_t n = text.size();
  while (n > 0 && line_break(chars[n - 1])) --n;
  if (n % 4)
    throw DecodeError(
        format_string("base64 text of %s characters does not end on a whole group", n));
  if (n == 0) return Buffer();
  // At most three bytes per four characters of text actually present: no
  // allocation follows from a length the text merely claims.
  Buffer out(Buffer::Size(n / 4 * 3));
  std::size_t size = decode_groups(chars, n - 4, out.data(), 0);
  size += decode_last(chars + n - 4, out.data() + size, n - 4);
  out.size(Buffer::Size(size));
  return out;
}

StreamBuffer::StreamBuffer(std::iostream& stream)
    : stream_(stream), pending_(0), consumed_(0), finished_(false) {}

void StreamBuffer::print(std::ostream& out) const { out << "base64 stream buffer"; }

void StreamBuffer::put(const char* text, std::size_t size) {
  std::streambuf* sink = stream_.rdbuf();
  if (!sink || sink->sputn(text, size) != std::streamsize(size))
    throw Error(format_string("%s: the wrapped stream refused base64 text", *this));
}

WeakBuffer StreamBuffer::output_area() {
  return {encode_area_ + pending_, Size(sizeof(encode_area_) - pending_)};
}

void StreamBuffer::commit(Size size) {
  const Size total = size + pending_;
  VIMO_LOG(2, "%s: %s bytes to encode", *this, total);
  const Size keep = total % 3;
  const Size whole = total - keep;
  pending_ = keep;
  if (whole == 0) return;
  VIMO_LOG(3, "%s: encode %s bytes", *this, whole);
  char text[sizeof(encode_area_) / 3 * 4];
  encode_groups(encode_area_, whole, text);
  // Move the rest first: should the sink throw, the bytes stay consistent.
  Byte rest[2];
  std::memcpy(rest, encode_area_ + whole, keep);
  std::memcpy(encode_area_, rest, keep);
  if (keep) VIMO_LOG(3, "%s: keep %s bytes for the next group", *this, keep);
  put(text, whole / 3 * 4);
}

void StreamBuffer::finalize() {
  if (pending_ == 0) return;
  VIMO_LOG(3, "%s: write the last %s bytes", *this, pending_);
  VIMO_ASSERT_MSG(pending_ <= 2, "%s bytes pending", pending_);
  char text[4];
  encode_tail(encode_area_, pending_, text);
  pending_ = 0;
  put(text, 4);
}

WeakBuffer StreamBuffer::input_area() {
  VIMO_LOG(3, "%s: read %s characters", *this, read_chunk);
  char chunk[read_chunk];
  stream_.read(chunk, read_chunk);
  const std::size_t got = static_cast<std::size_t>(stream_.gcount());
  VIMO_LOG(4, "%s: got %s characters", *this, got);
  const std::uint64_t base = consumed_;
  consumed_ += got;
  // Line breaks end the text, whether the chunk ends with them or the
  // stream does: only more of them may follow, wherever a chunk boundary
  // falls among them.
  std::size_t count = got;
  while (count > 0 && line_break(chunk[count - 1])) --count;
  if (count < got) VIMO_LOG(3, "%s: ignore %s trailing line breaks", *this, got - count);
  const bool ends = got < read_chunk || count < got;
  if (ends && count % 4)
    throw DecodeError(
        format_string("base64 text ends with %s characters that are no whole group", count % 4));
  if (count == 0) return {};
  if (finished_) throw DecodeError("base64 text goes on after its end");
  std::size_t decoded = 0;
  if (chunk[count - 1] == '=') {
    finished_ = true;
    decoded = decode_groups(chunk, count - 4, decode_area_, base);
    decoded += decode_last(chunk + count - 4, decode_area_ + decoded, base + count - 4);
  } else
    decoded = decode_groups(chunk, count, decode_area_, base);
  if (ends) finished_ = true;
  VIMO_LOG(4, "%s: decoded %s bytes", *this, decoded);
  return {decode_area_, Size(decoded)};
}

Stream::Stream(std::iostream& stream)
    : IOStream(new StreamBuffer(stream)),
      buffer_(static_cast<StreamBuffer*>(rdbuf())),
      closed_(false) {}

void Stream::close() {
  if (closed_) return;
  closed_ = true;
  buffer_->pubsync();
  buffer_->finalize();
  IOStream::close();
}

Stream::~Stream() {
  VIMO_LOG(2, "%s: close", *buffer_);
  if (closed_) return;
  closed_ = true;
  try {
    buffer_->pubsync();
    buffer_->finalize();
  } catch (...) {
    VIMO_ERROR("%s: base64 text is incomplete: %s", *buffer_, exception_string());
  }
}

}  // namespace base64
}  // namespace vimo
