#include "crypto/raw_form.hh"

#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "crypto/error.hh"
#include "vimo/assert.hh"
#include "vimo/format.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("crypto.raw_form");

namespace crypto {

namespace {
constexpr const char* text_short = "the data ends early: %s bytes wanted, %s left";
constexpr const char* text_version = "unsupported version %s of %s";
constexpr const char* text_zero_bignum = "a big number of value zero cannot be written";
constexpr const char* text_empty_bignum = "a big number of length 0 was read";
constexpr const char* text_base64 = "the text is not base64: character '%s' (%s)";

template <class T>
void put_le(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

template <class T>
T get_le(const unsigned char* bytes) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(bytes[i]) << (8 * i);
  return value;
}
}  // namespace

FormatError::FormatError(const std::string& message) : vimo::Error(message) {}

void RawWriter::u8(std::uint8_t value) { out_.push_back(static_cast<char>(value)); }
void RawWriter::u16(std::uint16_t value) { put_le(out_, value); }
void RawWriter::u16_checked(std::uint32_t value) {
  VIMO_ASSERT_MSG(value <= 0xffff, "value %s does not fit 16 bits (limit 65536)", value);
  u16(static_cast<std::uint16_t>(value));
}
void RawWriter::u32(std::uint32_t value) { put_le(out_, value); }
void RawWriter::u64(std::uint64_t value) { put_le(out_, value); }

void RawWriter::text(const std::string& text) {
  u32(static_cast<std::uint32_t>(text.size()));
  out_ += text;
}

void RawWriter::buffer(const BytesView& bytes) {
  tag(0);
  u64(bytes.size());
  if (bytes.size()) out_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void RawWriter::bignum(const BIGNUM* number) {
  tag(0);
  VIMO_ASSERT(number);
  int size = BN_num_bytes(number);
  if (size <= 0) throw FormatError(text_zero_bignum);
  u32(static_cast<std::uint32_t>(size));
  std::size_t at = out_.size();
  out_.resize(at + static_cast<std::size_t>(size));
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(&out_[at]));
}

Bytes RawWriter::take() {
  Bytes bytes(out_.data(), out_.size());
  OPENSSL_cleanse(&out_[0], out_.size());
  out_.clear();
  return bytes;
}

RawWriter::~RawWriter() {
  if (!out_.empty()) OPENSSL_cleanse(&out_[0], out_.size());
}

const unsigned char* RawReader::take(std::size_t count) {
  if (count > left_) throw FormatError(vimo::format_string(text_short, count, left_));
  const unsigned char* at = next_;
  next_ += count;
  left_ -= count;
  return at;
}

std::uint8_t RawReader::u8() { return *take(1); }
std::uint16_t RawReader::u16() { return get_le<std::uint16_t>(take(2)); }
std::uint32_t RawReader::u32() { return get_le<std::uint32_t>(take(4)); }
std::uint64_t RawReader::u64() { return get_le<std::uint64_t>(take(8)); }

void RawReader::tag_zero(const char* type) {
  std::uint16_t version = tag();
  if (version != 0) throw FormatError(vimo::format_string(text_version, version, type));
}

std::string RawReader::text() {
  std::uint32_t size = u32();
  const unsigned char* bytes = take(size);
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

Bytes RawReader::buffer() {
  tag_zero("vimo::Buffer");
  std::uint64_t size = u64();
  if (size > left_) throw FormatError(vimo::format_string(text_short, size, left_));
  const unsigned char* bytes = take(static_cast<std::size_t>(size));
  return Bytes(bytes, static_cast<std::size_t>(size));
}

BignumPtr RawReader::bignum() {
  tag_zero("big number");
  std::uint32_t size = u32();
  if (size == 0) throw FormatError(text_empty_bignum);
  const unsigned char* bytes = take(size);
  BignumPtr number(BN_bin2bn(bytes, static_cast<int>(size), nullptr));
  if (!number) raise_openssl_error("reading a big number failed: %s");
  return number;
}

void write_form(RawWriter& writer, const std::string& text) { writer.text(text); }
void read_form(RawReader& reader, std::string& text) { text = reader.text(); }

void write_form(RawWriter& writer, const Bytes& bytes) {
  writer.tag(0);
  writer.buffer(bytes);
}

void read_form(RawReader& reader, Bytes& bytes) {
  reader.tag_zero("crypto::Bytes");
  bytes = reader.buffer();
}

std::string armour(const BytesView& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int length = bytes.size() ? EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), bytes.data(),
                                              static_cast<int>(bytes.size()))
                            : 0;
  text.resize(static_cast<std::size_t>(length));
  return text;
}

Bytes unarmour(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
  for (char c : text) {
    if (alphabet.find(c) == std::string::npos)
      throw FormatError(vimo::format_string(text_base64, c, static_cast<int>(static_cast<unsigned char>(c))));
  }
  if (text.size() % 4 != 0) throw FormatError(vimo::format_string(text_short, 4 - text.size() % 4, 0));
  Bytes bytes(static_cast<std::int64_t>(text.size() / 4 * 3));
  if (text.empty()) return Bytes();
  int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<int>(text.size()));
  if (length < 0) throw FormatError(vimo::format_string(text_base64, '?', -1));
  std::size_t padding = 0;
  if (text.size() >= 1 && text[text.size() - 1] == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  bytes.resize(static_cast<std::size_t>(length) - padding);
  return bytes;
}

}  // namespace crypto
