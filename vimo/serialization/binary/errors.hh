#pragma once
// vimo/serialization/binary/: the binary object format's object model and forms.
// Errors of the binary object format.
//
// Everything a hostile or damaged stream can cause is one of these; catching
// BinaryFormatError or ShortReadError (both serialization::Error, so
// vimo::Error) catches them all.
#include <cstdint>
#include <string>
#include <typeinfo>

#include "vimo/core/exception.hh"
#include "vimo/serialization/errors.hh"

namespace vimo {
namespace serialization {

/// BinaryFormatError is a stream whose bytes do not make an object of the
/// class being read (or an object that cannot be written in the format).
class BinaryFormatError : public Error {
 public:
  explicit BinaryFormatError(const std::string& message);
};

/// VersionError is a version tag the class being read does not know.
class VersionError : public BinaryFormatError {
 public:
  VersionError(const std::string& type, std::uint16_t tag);
  const std::string& type() const { return type_; }
  std::uint16_t tag() const { return tag_; }

 private:
  std::string type_;
  std::uint16_t tag_;
};

/// TooLargeError is a length or count above the format's fixed ceiling.
class TooLargeError : public BinaryFormatError {
 public:
  TooLargeError(const std::string& type, const char* what, std::uint64_t value,
                std::uint64_t limit);
};

/// Base64CharacterError is a character outside the base64 alphabet in an
/// armoured stream.
class Base64CharacterError : public BinaryFormatError {
 public:
  explicit Base64CharacterError(unsigned char character);
  unsigned char character() const { return character_; }

 private:
  unsigned char character_;
};

/// ShortReadError is a stream that ends (or fails) before the object being
/// read is complete; a length larger than the bytes left in a stream of
/// known size is reported the same way, before anything is allocated.
class ShortReadError : public Error {
 public:
  explicit ShortReadError(const std::string& message);
};

/// MissingMemberError is a required owned member that is null when written.
class MissingMemberError : public vimo::Error {
 public:
  explicit MissingMemberError(const std::string& type);
};

/// The readable, namespace-qualified name of a type, for messages.
std::string binary_type_name(const std::type_info& type);

/// The format check of the generic writes and reads: raises
/// BinaryFormatError with `message`, or with a message naming T when it is
/// null.
template <class T>
void check_format(bool condition, const char* message = nullptr);

void check_format(bool condition, const char* message, const std::type_info& type);

template <class T>
void check_format(bool condition, const char* message) {
  check_format(condition, message, typeid(T));
}

}  // namespace serialization
}  // namespace vimo
