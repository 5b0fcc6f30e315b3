/*
 * Decodes the typed values of the binary object format on top of two operations an encoding
 * supplies: `get` for bytes and `available` for an upper bound of those left. Integers, counts,
 * texts and big numbers all go through the raw byte read, which turns a short `get` into
 * ShortReadError. A length or count is held first against its fixed ceiling, then against the
 * bytes left, and only then acted on. ObjectScope keeps a stack of the types being read, from
 * which messages take their class names.
 */
#include "vimo/serialization/binary/object_reader.hh"

#include <algorithm>
#include <vector>

#include <openssl/bn.h>
#include <openssl/err.h>

#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/lifetime/finally.hh"
#include "vimo/serialization/binary/limits.hh"

namespace vimo {
namespace serialization {

namespace {

// Shifts make the result independent of the host's byte order: bytes 0x34, 0x12 give 0x12 << 8 |
// 0x34 = 0x1234. `value` is assigned last, so a truncated stream leaves it unchanged.
template <class Integer>
void get_little_endian(ObjectReader& in, Integer& value) {
  unsigned char bytes[sizeof(Integer)];
  in.read(bytes, sizeof(bytes));
  Integer result = 0;
  // Each byte is widened to Integer before the shift, since a 64-bit value needs shifts of up to
  // 56 bits, more than an int can hold.
  for (std::size_t i = 0; i < sizeof(Integer); ++i)
    result = static_cast<Integer>(result | static_cast<Integer>(Integer{bytes[i]} << (8 * i)));
  value = result;
}

std::string describe(const std::type_info& type) {
  if (type == typeid(BigNumber)) return "big number";
  return binary_type_name(type);
}

}  // namespace

ObjectReader::~ObjectReader() = default;

ObjectReader::ObjectScope::ObjectScope(ObjectReader& reader, const std::type_info& type)
    : reader_(reader) {
  // Checked before the push: when a constructor throws, its destructor does not run, so nothing
  // would pop the entry. With 64 objects open, the 65th is refused.
  if (reader.objects_.size() >= limits::binary_object_depth)
    throw BinaryFormatError(format_string("objects nested deeper than %s in %s",
                                          limits::binary_object_depth, reader.context()));
  reader.objects_.push_back(&type);
}

ObjectReader::ObjectScope::~ObjectScope() { reader_.objects_.pop_back(); }

// Names the innermost object and, when nested, the outermost, leaving out those between: a stack
// of A, B, C gives "C in A".
std::string ObjectReader::context() const {
  if (objects_.empty()) return "binary data";
  std::string text = describe(*objects_.back());
  if (objects_.size() > 1) text += " in " + describe(*objects_.front());
  return text;
}

std::optional<std::uint64_t> ObjectReader::remaining() const { return this->available(); }

void ObjectReader::short_read(std::uint64_t wanted, std::uint64_t got) const {
  throw ShortReadError(format_string("truncated %s: %s more bytes wanted, %s available",
                                     this->context(), wanted, got));
}

// Consumes nothing. `what` goes to the log only; the exception names the class from `context`.
void ObjectReader::require(std::uint64_t size, const char* what) {
  auto left = this->available();
  if (left && size > *left) {
    VIMO_LOG(2, "%s of %s bytes announced, %s left", what, size, *left);
    this->short_read(size, *left);
  }
}

void ObjectReader::read(void* data, std::size_t size) {
  if (size == 0) return;
  std::size_t got = this->get(data, size);
  if (got < size) this->short_read(size, got);
}

void ObjectReader::read(std::uint8_t& value) {
  this->read(&value, 1);
  VIMO_LOG(4, "byte %s", static_cast<unsigned>(value));
}

void ObjectReader::read(std::uint16_t& value) {
  get_little_endian(*this, value);
  VIMO_LOG(3, "16-bit value %s", value);
}

void ObjectReader::read(std::uint32_t& value) {
  get_little_endian(*this, value);
  VIMO_LOG(4, "32-bit value %s", value);
}

void ObjectReader::read(std::uint64_t& value) {
  get_little_endian(*this, value);
  VIMO_LOG(4, "64-bit value %s", value);
}

void ObjectReader::read(VersionTag& tag) {
  this->read(tag.value);
  VIMO_LOG(4, "version tag %s", tag);
}

void ObjectReader::read(std::string& text) {
  std::uint32_t size = 0;
  this->read(size);
  if (size > limits::binary_text_bytes)
    throw TooLargeError(this->context(), "text", size, limits::binary_text_bytes);
  this->require(size, "text");
  // A text of 600 bytes passes through this array as pieces of 256, 256 and 88.
  char chunk[limits::binary_text_chunk];
  if (this->available()) {
    // The stream holds the bytes: size the text once, up front.
    text.assign(size, '\0');
    for (std::size_t done = 0; done < size;) {
      std::size_t piece = std::min<std::size_t>(size - done, sizeof(chunk));
      this->read(chunk, piece);
      std::copy(chunk, chunk + piece, text.begin() + done);
      done += piece;
    }
  } else {
    // Unknown length left: the text grows only as its bytes arrive.
    text.clear();
    for (std::size_t done = 0; done < size;) {
      std::size_t piece = std::min<std::size_t>(size - done, sizeof(chunk));
      this->read(chunk, piece);
      text.append(chunk, piece);
      done += piece;
    }
  }
  VIMO_LOG(4, "text of %s bytes", size);
}

std::uint32_t ObjectReader::read_count(std::size_t element_bytes) {
  std::uint32_t count = 0;
  this->read(count);
  if (count > limits::binary_sequence_elements)
    throw TooLargeError(this->context(), "element count", count, limits::binary_sequence_elements);
  // `count` is widened first so that the product is formed in 64 bits and cannot wrap at 32.
  this->require(std::uint64_t{count} * element_bytes, "sequence");
  return count;
}

void ObjectReader::read(bignum_st* number) {
  VIMO_ASSERT(number != nullptr);
  // Opened before the tag is read, so that a stream ending inside the tag or length is already
  // reported as a big number.
  ObjectScope scope(*this, typeid(BigNumber));
  VersionTag tag;
  this->read(tag);
  if (tag.value != 0) throw VersionError("big number", tag.value);
  std::uint32_t size = 0;
  this->read(size);
  VIMO_LOG_SCOPE(3, "reading a big number of %s bytes", size);
  check_format<BigNumber>(size != 0, "a big number of length zero");
  if (size > limits::binary_bignum_bytes)
    throw TooLargeError("big number", "length", size, limits::binary_bignum_bytes);
  this->require(size, "big number");
  std::vector<unsigned char> magnitude(size);
  // Set up before the bytes arrive, so that the wipe also covers a failed read or conversion, and
  // declared after the vector, so that the storage still exists when it runs.
  SafeFinally cleanse([&] { OPENSSL_cleanse(magnitude.data(), magnitude.size()); });
  this->read(magnitude.data(), magnitude.size());
  // The magnitude is most significant byte first, unlike the format's integers. The ceiling of
  // 2048 bytes keeps the cast to int lossless.
  if (BN_bin2bn(magnitude.data(), static_cast<int>(size), number) == nullptr) {
    char text[256] = "unknown error";
    if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, text, sizeof(text));
    throw BinaryFormatError(format_string("cannot convert big number: %s", text));
  }
}

}  // namespace serialization
}  // namespace vimo
