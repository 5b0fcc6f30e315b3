#include "vimo/serialization/binary/errors.hh"

#include <cctype>

#include "vimo/core/backtrace.hh"
#include "vimo/core/format.hh"

namespace vimo {
namespace serialization {

BinaryFormatError::BinaryFormatError(const std::string& message) : Error(message) {}

VersionError::VersionError(const std::string& type, std::uint16_t tag)
    : BinaryFormatError(format_string("unknown version %s of %s", tag, type)),
      type_(type),
      tag_(tag) {}

TooLargeError::TooLargeError(const std::string& type, const char* what, std::uint64_t value,
                             std::uint64_t limit)
    : BinaryFormatError(
          format_string("%s of %s too large: %s, at most %s", what, type, value, limit)) {}

namespace {

// Control characters would break the log line the message ends up in.
std::string printable_character(unsigned char c) {
  if (std::isprint(c)) return std::string(1, static_cast<char>(c));
  return format_string("\\x%02x", static_cast<unsigned>(c));
}

}  // namespace

Base64CharacterError::Base64CharacterError(unsigned char character)
    : BinaryFormatError(format_string("invalid base64 character '%s' (%s)",
                                      printable_character(character),
                                      static_cast<unsigned>(character))),
      character_(character) {}

ShortReadError::ShortReadError(const std::string& message) : Error(message) {}

MissingMemberError::MissingMemberError(const std::string& type)
    : vimo::Error(format_string("required member %s is missing", type)) {}

std::string binary_type_name(const std::type_info& type) { return demangle(type.name()); }

void check_format(bool condition, const char* message, const std::type_info& type) {
  if (condition) return;
  if (message != nullptr) throw BinaryFormatError(message);
  throw BinaryFormatError(format_string("malformed binary data of %s", binary_type_name(type)));
}

}  // namespace serialization
}  // namespace vimo
