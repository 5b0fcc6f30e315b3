#pragma once
// Errors of the serialization framework.
//
// Callers catch by class to tell a missing field from a wrong type, a number
// out of range or an unreadable value; catching Error catches all of them.

#include <string>
#include <typeinfo>

#include "vimo/core/exception.hh"

namespace vimo {
namespace serialization {

/// Error is the general failure to read or write a document.
class Error : public vimo::Error {
 public:
  explicit Error(const std::string& message);
};

/// MissingKeyError reports a field the document does not hold.
class MissingKeyError : public Error {
 public:
  explicit MissingKeyError(const std::string& key);
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

/// TypeError reports a value of another kind than the field asks for.
class TypeError : public Error {
 public:
  TypeError(const std::string& field, const std::type_info& requested, const std::type_info& held);
  const std::string& field() const { return field_; }
  const std::type_info& requested() const { return *requested_; }
  const std::type_info& held() const { return *held_; }

 private:
  std::string field_;
  const std::type_info* requested_;
  const std::type_info* held_;
};

/// RangeError reports a number that does not fit the field's type.
class RangeError : public Error {
 public:
  RangeError(const std::string& field, int bits, bool above);
  const std::string& field() const { return field_; }
  int bits() const { return bits_; }
  bool above() const { return above_; }

 private:
  std::string field_;
  int bits_;
  bool above_;
};

/// InvalidValueError reports a value of the right kind that cannot be used
/// (an unreadable time, a name no enumeration value has, bad base64).
class InvalidValueError : public Error {
 public:
  InvalidValueError(const std::string& field, const std::string& reason);
  const std::string& field() const { return field_; }

 private:
  std::string field_;
};

/// The readable name of a run-time type, for messages.
std::string type_name(const std::type_info& type);

}  // namespace serialization
}  // namespace vimo
