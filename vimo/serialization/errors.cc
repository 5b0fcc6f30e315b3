/*
 * Builds the message of each serialization error from a shared format and keeps the field or key
 * beside it for callers. The messages are formatted from the constructor parameters, because the
 * base class is initialised before the members.
 */
#include "vimo/serialization/errors.hh"

#include "vimo/core/backtrace.hh"
#include "vimo/core/format.hh"

namespace vimo {
namespace serialization {

namespace {

constexpr const char* missing_key_format = "missing key \"%s\"";
constexpr const char* type_format = "field \"%s\": expected %s, found %s";
constexpr const char* range_format = "field \"%s\": value does not fit %s bits (%s)";
constexpr const char* invalid_value_format = "field \"%s\": %s";
constexpr const char* above_word = "over";
constexpr const char* below_word = "under";

}  // namespace

std::string type_name(const std::type_info& type) {
  const char* name = type.name();
  // GCC can put a '*' before the name of a type local to one source file; it is not part of the
  // mangled name.
  if (*name == '*') ++name;
  try {
    return demangle(name);
  } catch (const std::runtime_error&) {
    // Falls back to the raw name, so a failed demangling does not replace the error being
    // described.
    return name;
  }
}

Error::Error(const std::string& message) : vimo::Error(message) {}

MissingKeyError::MissingKeyError(const std::string& key)
    : Error(format_string(missing_key_format, key)), key_(key) {}

// Keeping the addresses works because type_info objects live until the program ends.
TypeError::TypeError(const std::string& field, const std::type_info& requested,
                     const std::type_info& held)
    : Error(format_string(type_format, field, type_name(requested), type_name(held))),
      field_(field),
      requested_(&requested),
      held_(&held) {}

RangeError::RangeError(const std::string& field, int bits, bool above)
    : Error(format_string(range_format, field, bits, above ? above_word : below_word)),
      field_(field),
      bits_(bits),
      above_(above) {}

InvalidValueError::InvalidValueError(const std::string& field, const std::string& reason)
    : Error(format_string(invalid_value_format, field, reason)), field_(field) {}

}  // namespace serialization
}  // namespace vimo
