/*
 * Holds the serializer parts that need no template: direction, fixed-size byte views, big numbers
 * and the report of a failed `leave`. Byte views and big numbers are turned into a Buffer or
 * hexadecimal text and passed to the concrete serializer's `serialize_value`; on reading, the
 * result is checked before the caller's value changes.
 */
#include "vimo/serialization/serializer.hh"

#include <cctype>
#include <cstring>

#include <openssl/bn.h>

#include "vimo/bytes/buffer.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"
#include "vimo/serialization/errors.hh"
#include "vimo/serialization/limits.hh"

VIMO_LOG_COMPONENT("vimo.serialization");

namespace vimo {
namespace serialization {

const std::string anonymous_name = "vimo-serialization-anonymous-element";
// This key and the next are written into documents, so changing one breaks the match with stored
// data.
const std::string version_key = "_version";
const std::string default_type_key = "_type";

Serializer::Serializer(const Version& version, bool versioned)
    : version(version), versioned(versioned) {}

Serializer::Serializer(bool versioned) : Serializer(Version(), versioned) {}

Serializer::~Serializer() = default;

// Not usable for this purpose in a base constructor: until SerializerOut's own constructor runs,
// the cast fails and a writer looks like a reader.
bool Serializer::out() const { return dynamic_cast<const SerializerOut*>(this) != nullptr; }

void Serializer::serialize_value(const std::string& name, WeakBuffer& value) {
  if (out()) {
    Buffer copy(value.data(), value.size());
    serialize_value(name, copy);
  } else {
    Buffer read;
    serialize_value(name, read);
    // The size comes from the document: a mismatch is bad data, not a bug.
    if (read.size() != value.size())
      throw InvalidValueError(
          name, format_string("%s bytes where %s are expected", read.size(), value.size()));
    // memcpy must not get null pointers even for zero bytes, and an empty buffer may have one.
    if (read.size() != 0) std::memcpy(value.data(), read.data(), read.size());
  }
}

namespace {

// Takes an optional minus sign and at least one digit: "-1F" passes, "" and "-" do not.
bool is_hex_number(const std::string& text) {
  std::string::size_type i = text.size() > 0 && text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

}  // namespace

void Serializer::_serialize_bignum(const std::string& name, bignum_st*& value) {
  if (out()) {
    VIMO_ASSERT(value != nullptr);
    char* hex = BN_bn2hex(value);
    if (hex == nullptr) throw Error("field \"" + name + "\": cannot convert a number to text");
    std::string text(hex);
    // Freed before `serialize_value`, so an exception there does not leak the text.
    OPENSSL_free(hex);
    serialize_value(name, text);
  } else {
    std::string text;
    serialize_value(name, text);
    if (!is_hex_number(text)) throw InvalidValueError(name, "not a hexadecimal number");
    // The size includes the sign: 4096 digits and a minus make 4097 and pass, 4098 characters are
    // refused.
    if (text.size() > limits::bignum_hex_digits)
      throw InvalidValueError(name, format_string("number of %s digits, at most %s allowed",
                                                  text.size(), limits::bignum_hex_digits));
    BIGNUM* number = nullptr;
    // BN_hex2bn returns the characters it consumed, sign included, so "-1F" must give 3; 0 means
    // failure.
    if (BN_hex2bn(&number, text.c_str()) != static_cast<int>(text.size()) || number == nullptr) {
      BN_free(number);
      throw InvalidValueError(name, "not a hexadecimal number");
    }
    // The old number is freed only now, so the caller's pointer must be null or own a BIGNUM; it
    // owns the new one afterwards.
    BN_free(value);
    value = number;
  }
}

namespace detail {

// Called from a catch block, where the exception is still current. Failures while formatting are
// caught too, since nothing may escape into the destructor that calls this.
void leave_failed(const std::string& name) noexcept {
  std::string message;
  try {
    message = format_string("leaving field %s threw: %s", name, exception_string());
  } catch (...) {
    message = "leaving a field threw";
  }
  vimo::detail::cleanup_failed(message.c_str(), __FILE__, __LINE__);
}

}  // namespace detail

PolymorphicSerializable::~PolymorphicSerializable() = default;

SerializerIn::SerializerIn(std::istream* input, const Version& version, bool versioned)
    : Serializer(version, versioned), input_(input) {}

SerializerIn::SerializerIn(std::istream* input, bool versioned)
    : SerializerIn(input, Version(), versioned) {}

// Keeps just the stream's address, so the stream must outlive its use through the serializer.
SerializerOut::SerializerOut(std::ostream& output, const Version& version, bool versioned)
    : Serializer(version, versioned), output_(&output) {}

SerializerOut::SerializerOut(std::ostream& output, bool versioned)
    : SerializerOut(output, Version(), versioned) {}

}  // namespace serialization
}  // namespace vimo
