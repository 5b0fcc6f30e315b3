/*
 * Implements byte strings: Bytes keeps its data in a vimo::Buffer, while BytesView merely points
 * at memory that someone else keeps alive. Sizes given to either pass through checked_size, which
 * raises Error before anything is allocated or narrowed to 32 bits. Printing is shared and cut at
 * a limit, and the comparisons work on views.
 */
#include "crypto/bytes.hh"

#include <cstring>
#include <ios>
#include <ostream>

#include <openssl/crypto.h>

#include "crypto/error.hh"
#include "crypto/limits.hh"
#include "vimo/core/format.hh"

namespace crypto {

namespace {

std::uint32_t checked_size(std::uint64_t size) {
  // Compared in 64 bits before the cast, which would turn 4294967297 into 1. bytes_max itself must
  // fit in 32 bits.
  if (size > limits::bytes_max)
    throw Error(vimo::format_string("a byte string of %s bytes is too large", size));
  return static_cast<std::uint32_t>(size);
}

std::uint32_t checked_size(std::int64_t size) {
  // Refused before the conversion to unsigned, where -1 would show up as 18446744073709551615.
  if (size < 0) throw Error(vimo::format_string("a byte string of %s bytes cannot be made", size));
  return checked_size(static_cast<std::uint64_t>(size));
}

void print_hex(std::ostream& out, const unsigned char* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::size_t shown = size > limits::bytes_print_max ? limits::bytes_print_max : size;
  std::string text;
  text.reserve(shown * 2 + 32);
  for (std::size_t i = 0; i < shown; ++i) {
    // High half first: 0xa7 gives 'a' (10), then '7'. The bytes must be unsigned for the shift to
    // yield an index from 0 to 15.
    text.push_back(digits[data[i] >> 4]);
    text.push_back(digits[data[i] & 15]);
  }
  if (shown < size) text += vimo::format_string("... (%s bytes)", size);
  out << '"' << text << '"';
}

}  // namespace

Bytes::Bytes() = default;

Bytes::Bytes(std::int64_t size) : buffer_(checked_size(size)) {}

Bytes::Bytes(const void* data, std::size_t size) : buffer_(data, checked_size(size)) {}

Bytes::Bytes(const std::string& text) : Bytes(text.data(), text.size()) {}

Bytes::Bytes(const vimo::Buffer& buffer) : buffer_(buffer) {}

Bytes::Bytes(vimo::Buffer&& buffer) noexcept : buffer_(std::move(buffer)) {}

Bytes::Bytes(Blank) : buffer_(vimo::Buffer::Null{}) {}

Bytes::Bytes(vimo::serialization::SerializerIn& input) { serialize(input); }

void Bytes::serialize(vimo::serialization::Serializer& serializer) {
  // One routine for both directions; the field name has to stay the same for stored data to be
  // read back.
  serializer.serialize("bytes", buffer_);
}

Bytes::Bytes(const Bytes& other) : buffer_(other.buffer_) {}

Bytes::Bytes(Bytes&& other) noexcept : buffer_(std::move(other.buffer_)) {}

Bytes& Bytes::operator=(const Bytes& other) {
  // The copy is complete before the old content is replaced, so a copy that throws changes
  // nothing.
  if (this != &other) buffer_ = vimo::Buffer(other.buffer_);
  return *this;
}

Bytes& Bytes::operator=(Bytes&& other) noexcept {
  buffer_ = std::move(other.buffer_);
  return *this;
}

Bytes::~Bytes() = default;

void Bytes::resize(std::size_t size) { buffer_.size(checked_size(size)); }

void Bytes::shrink_to_fit() { buffer_.shrink_to_fit(); }

void Bytes::wipe() {
  // Covers the capacity, not just the size, to reach bytes left behind by a longer value.
  // OPENSSL_cleanse is used because a plain memset may be optimised away.
  if (buffer_.data()) OPENSSL_cleanse(buffer_.data(), buffer_.capacity());
}

void Bytes::print(std::ostream& out) const { print_hex(out, data(), size()); }

void wipe(std::string& text) {
  // Grown to its capacity first, so that bytes past the end (a shorter
  // value held before, the inline buffer) are overwritten too.
  text.resize(text.capacity());
  if (!text.empty()) OPENSSL_cleanse(&text[0], text.size());
  text.clear();
}

BytesView::BytesView(const void* data, std::size_t size)
    : size_(checked_size(size)), data_(static_cast<const unsigned char*>(data)) {}

BytesView::~BytesView() = default;

void BytesView::print(std::ostream& out) const { print_hex(out, data(), size()); }

bool operator==(const BytesView& a, const BytesView& b) {
  if (a.size() != b.size()) return false;
  // Equal sizes are known here. Empty views end at this line, so memcmp never gets their pointers,
  // which may be null.
  if (a.data() == b.data() || a.size() == 0) return true;
  return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

bool operator!=(const BytesView& a, const BytesView& b) { return !(a == b); }

bool operator<(const BytesView& a, const BytesView& b) {
  // Size decides first, so this is not dictionary order: the single byte 62 sorts before 61 61.
  if (a.size() != b.size()) return a.size() < b.size();
  if (a.data() == b.data() || a.size() == 0) return false;
  return std::memcmp(a.data(), b.data(), a.size()) < 0;
}

bool operator<=(const BytesView& a, const BytesView& b) { return !(b < a); }

}  // namespace crypto
