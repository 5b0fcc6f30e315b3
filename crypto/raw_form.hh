#pragma once
// The raw binary form of the key material: little-endian integers, version
// tags, texts, byte buffers and big numbers, and the forms of byte strings.
// Signatures, key digests, object encryption and envelopes all work on these
// bytes, so they must stay byte-exact.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include <openssl/bn.h>

#include "crypto/bytes.hh"
#include "crypto/openssl_handles.hh"
#include "vimo/exception.hh"

namespace crypto {

/// FormatError reports bytes that do not hold the expected object: too
/// short, a version this program does not know, a value out of range.
class FormatError : public vimo::Error {
 public:
  explicit FormatError(const std::string& message);
};

/// RawWriter appends the raw form of values to a byte string.
class RawWriter {
 public:
  void u8(std::uint8_t value);
  void u16(std::uint16_t value);
  /// A 32-bit member narrowed to 16 bits; a value above 65535 fails an assertion.
  void u16_checked(std::uint32_t value);
  void u32(std::uint32_t value);
  void u64(std::uint64_t value);
  void tag(std::uint16_t version) { u16(version); }
  /// 32-bit length, then the bytes.
  void text(const std::string& text);
  /// Tag 0, 64-bit length, then the bytes.
  void buffer(const BytesView& bytes);
  /// Tag 0, 32-bit length, then the magnitude, most significant byte first.
  /// Zero cannot be written (FormatError).
  void bignum(const BIGNUM* number);

  const std::string& bytes() const { return out_; }
  /// The bytes written; the writer is left empty.
  Bytes take();
  /// Wipes the bytes written (they may hold private numbers).
  ~RawWriter();

 private:
  std::string out_;
};

/// RawReader reads raw values from a byte view; every length is checked
/// against the bytes left before anything is allocated.
class RawReader {
 public:
  explicit RawReader(const BytesView& bytes) : next_(bytes.data()), left_(bytes.size()) {}

  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  std::uint64_t u64();
  std::uint16_t tag() { return u16(); }
  /// A version tag that must be 0; `type` names the class in the error.
  void tag_zero(const char* type);
  std::string text();
  Bytes buffer();
  BignumPtr bignum();

  std::size_t left() const { return left_; }

 private:
  const unsigned char* take(std::size_t count);
  const unsigned char* next_;
  std::size_t left_;
};

void write_form(RawWriter& writer, const std::string& text);
void read_form(RawReader& reader, std::string& text);
/// A byte string: tag 0, then its buffer.
void write_form(RawWriter& writer, const Bytes& bytes);
void read_form(RawReader& reader, Bytes& bytes);

/// The raw forms of `items` one after the other, with nothing in front: the
/// bytes a signature over a tuple covers.
template <class... T>
Bytes raw_form(const T&... items) {
  RawWriter writer;
  (write_form(writer, items), ...);
  return writer.take();
}

/// Reads one object from the front of `bytes`; bytes after it are ignored.
template <class T>
void read_raw(const BytesView& bytes, T& object) {
  RawReader reader(bytes);
  read_form(reader, object);
}

/// Standard base64 with padding, no line breaks: the armoured text of a
/// raw form.
std::string armour(const BytesView& bytes);
/// The bytes of an armoured text; characters outside the alphabet raise
/// FormatError.
Bytes unarmour(const std::string& text);

}  // namespace crypto

namespace crypto {

/// An object ready to be read into: blank where the type has a blank form.
template <class T>
T blank_object() {
  if constexpr (std::is_constructible<T, Bytes::Blank>::value) {
    return T(Bytes::Blank{});
  } else {
    return T();
  }
}

/// One object of type T read from a decrypted raw form; the plaintext is
/// wiped on every path.
template <class T>
T read_plaintext_object(Bytes plain) {
  T object = blank_object<T>();
  try {
    read_raw(plain, object);
  } catch (...) {
    plain.wipe();
    throw;
  }
  plain.wipe();
  return object;
}

}  // namespace crypto
