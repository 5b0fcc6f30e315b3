/*
 * Encodes the typed values of the binary object format and hands the resulting bytes to `put`,
 * which the encoding supplies. Integers are laid out least significant byte first in a local
 * array. Texts and big numbers put a 32-bit length ahead of their bytes, so a reader knows the
 * size before the content arrives.
 */
#include "vimo/serialization/binary/object_writer.hh"

#include <vector>

#include <openssl/bn.h>

#include "vimo/core/assert.hh"

namespace vimo {
namespace serialization {

namespace {

// Independent of the host's byte order: 0x1234 as a 16-bit value goes out as 0x34, 0x12.
template <class Integer>
void put_little_endian(ObjectWriter& out, Integer value) {
  unsigned char bytes[sizeof(Integer)];
  for (std::size_t i = 0; i < sizeof(Integer); ++i)
    bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  out.write(bytes, sizeof(bytes));
}

}  // namespace

ObjectWriter::~ObjectWriter() = default;

void ObjectWriter::write(std::uint8_t value) {
  VIMO_LOG(4, "byte %s", static_cast<unsigned>(value));
  this->put(&value, 1);
}

void ObjectWriter::write(std::uint16_t value) {
  VIMO_LOG(3, "16-bit value %s", value);
  put_little_endian(*this, value);
}

void ObjectWriter::write(std::uint32_t value) {
  VIMO_LOG(3, "32-bit value %s", value);
  put_little_endian(*this, value);
}

void ObjectWriter::write(std::uint64_t value) {
  VIMO_LOG(4, "64-bit value %s", value);
  put_little_endian(*this, value);
}

void ObjectWriter::write(const std::string& text) {
  // Texts may hold anything, names and secrets alike: only the size is
  // traced.
  VIMO_LOG(4, "text of %s bytes", text.size());
  // Checked before the cast below, which would otherwise cut the length to its low 32 bits and
  // leave it disagreeing with the bytes that follow.
  VIMO_ASSERT_MSG(text.size() <= 0xFFFFFFFFu, "text of %s bytes has no binary form", text.size());
  put_little_endian(*this, static_cast<std::uint32_t>(text.size()));
  this->put(text.data(), text.size());
}

void ObjectWriter::write_joined(const std::string& head, const std::string& tail) {
  VIMO_LOG(4, "text of %s bytes in two parts", head.size() + tail.size());
  VIMO_ASSERT_MSG(head.size() + tail.size() <= 0xFFFFFFFFu, "text of %s bytes has no binary form",
                  head.size() + tail.size());
  // One length covers both parts: "ab" and "cde" give length 5 and then "abcde", so the boundary
  // between them is not recorded.
  put_little_endian(*this, static_cast<std::uint32_t>(head.size() + tail.size()));
  this->put(head.data(), head.size());
  this->put(tail.data(), tail.size());
}

void ObjectWriter::write(const VersionTag& tag) {
  VIMO_LOG(4, "version tag %s", tag);
  this->write(tag.value);
}

void ObjectWriter::write(const bignum_st* number) {
  VIMO_ASSERT(number != nullptr);
  this->write(VersionTag{0});
  int size = BN_num_bytes(number);
  VIMO_LOG_SCOPE(3, "writing a big number of %s bytes", size);
  // BN_num_bytes gives 0 for the value zero. The reader refuses length zero as well, so both sides
  // keep the same rule.
  check_format<BigNumber>(size > 0, "a big number of value zero has no binary form");
  std::vector<unsigned char> magnitude(static_cast<std::size_t>(size));
  BN_bn2bin(number, magnitude.data());
  this->write(static_cast<std::uint32_t>(size));
  this->put(magnitude.data(), magnitude.size());
  // The magnitude may be a private key component.
  OPENSSL_cleanse(magnitude.data(), magnitude.size());
}

// 65535 is the largest value accepted; the check comes first because the cast would turn 65536
// into 0.
void ObjectWriter::write_checked(std::uint32_t value) {
  VIMO_ASSERT_MSG(value <= 0xFFFFu, "value %s does not fit 16 bits (limit %s)", value, 65536);
  this->write(static_cast<std::uint16_t>(value));
}

}  // namespace serialization
}  // namespace vimo
