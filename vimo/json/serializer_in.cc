/*
 * Reads typed values out of a JSON tree that is parsed completely, or taken over, at construction.
 * A stack of pointers into that tree marks the position: enter and serialize_array push a child,
 * the value overloads read whatever is on top, and leave or the end of an element pops it. Each
 * successful enter therefore needs one matching leave. A value of the wrong JSON type raises
 * TypeError, and a number outside the target's range raises RangeError.
 */
#include "vimo/json/serializer_in.hh"

#include <limits>

#include "vimo/bytes/base64.hh"
#include "vimo/bytes/buffer.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"
#include "vimo/json/json.hh"
#include "vimo/serialization/time_format.hh"

namespace vimo {
namespace serialization {
namespace json {

using vimo::json::Array;
using vimo::json::Object;

namespace {

constexpr const char* not_json_message = "document is not JSON";

}  // namespace

SerializerIn::SerializerIn(std::istream& input, const Version& version, bool versioned)
    : serialization::SerializerIn(&input, version, versioned) {
  try {
    // Keeping large integers unsigned lets the integer overloads tell 18446744073709551615 from
    // -1.
    root_ = vimo::json::read(input, vimo::json::Unsigned::keep);
  } catch (const vimo::json::ParseError& error) {
    Error wrapped(not_json_message);
    wrapped.inner_exception(std::make_unique<vimo::json::ParseError>(error));
    throw wrapped;
  }
  // The stack starts at the root, so the outermost value can be read without an enter.
  current_.push_back(&root_);
}

SerializerIn::SerializerIn(std::istream& input, bool versioned)
    : SerializerIn(input, Version(), versioned) {}

SerializerIn::SerializerIn(boost::any&& tree, bool versioned)
    : serialization::SerializerIn(nullptr, versioned), root_(std::move(tree)) {
  // Leaves the caller's variable empty, as the tree now belongs to this object.
  tree = boost::any();
  current_.push_back(&root_);
}

SerializerIn::~SerializerIn() = default;

boost::any& SerializerIn::current() {
  VIMO_ASSERT(!current_.empty());
  return *current_.back();
}

template <class T>
T& SerializerIn::current_as(const std::string& name) {
  boost::any& value = current();
  if (T* held = boost::any_cast<T>(&value)) return *held;
  throw TypeError(name, typeid(T), value.type());
}

// Accepts integers as well, since JSON text such as 3 is stored as an integer. The conversion
// replaces the value in the tree, so reading it as an integer afterwards raises TypeError.
// Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
template <>
double& SerializerIn::current_as<double>(const std::string& name) {
  boost::any& value = current();
  if (double* held = boost::any_cast<double>(&value)) return *held;
  // Later reads of the same value find the double.
  if (std::int64_t* integer = boost::any_cast<std::int64_t>(&value))
    value = double(*integer);
  else if (std::uint64_t* big = boost::any_cast<std::uint64_t>(&value))
    value = double(*big);
  else
    throw TypeError(name, typeid(double), value.type());
  return *boost::any_cast<double>(&value);
}

// Reads through the signed 64-bit overload and then narrows; for std::uint8_t, 256 and -1 both
// raise RangeError and leave value untouched. T must be narrower than 64 bits unsigned, because
// the maximum of std::uint64_t would turn into -1 in the comparison; that type has its own
// overload.
template <class T>
void SerializerIn::read_integer(const std::string& name, T& value) {
  std::int64_t read = 0;
  serialize_value(name, read);
  if (read > std::int64_t(std::numeric_limits<T>::max()))
    throw RangeError(name, int(sizeof(T) * 8), true);
  if (read < std::int64_t(std::numeric_limits<T>::min()))
    throw RangeError(name, int(sizeof(T) * 8), false);
  value = T(read);
}

bool SerializerIn::enter(const std::string& name) {
  VIMO_LOG(2, "%s: enter %s", this, name);
  Object& object = current_as<Object>(name);
  auto found = object.find(name);
  if (found != object.end()) {
    // Elements of an unordered_map keep their address, so the pointer holds while the object is
    // being read.
    current_.push_back(&found->second);
    return true;
  }
  // Nothing was pushed, so a caller that gets false must not call leave; that would pop the
  // enclosing value.
  if (partial) return false;
  throw MissingKeyError(name);
}

void SerializerIn::leave(const std::string& name) {
  VIMO_LOG(2, "%s: leave %s", this, name);
  VIMO_ASSERT(!current_.empty());
  current_.pop_back();
}

void SerializerIn::serialize_array(const std::string& name, int,
                                   const std::function<void()>& element) {
  VIMO_LOG(2, "%s: collection %s", this, name);
  Array& array = current_as<Array>(name);
  for (boost::any& item : array) {
    current_.push_back(&item);
    // Pops even when the callback throws, so the stack is back at the array for whoever catches
    // the exception.
    SafeFinally pop([this] { current_.pop_back(); });
    element();
  }
}

void SerializerIn::serialize_value(const std::string& name, std::int64_t& value) {
  VIMO_LOG(2, "%s: read %s", this, name);
  // An unsigned value from the parser is above the signed range, so it is reported as out of range
  // instead of as a wrong type.
  if (boost::any_cast<std::uint64_t>(&current()) != nullptr) throw RangeError(name, 64, true);
  value = current_as<std::int64_t>(name);
}

void SerializerIn::serialize_value(const std::string& name, std::uint64_t& value) {
  // Numbers above the signed range stay unsigned in the tree.
  if (const std::uint64_t* big = boost::any_cast<std::uint64_t>(&current())) {
    value = *big;
    return;
  }
  // The other integers are signed in the tree: 5 is accepted, -1 raises RangeError.
  std::int64_t read = 0;
  serialize_value(name, read);
  if (read < 0) throw RangeError(name, 64, false);
  value = std::uint64_t(read);
}

void SerializerIn::serialize_value(const std::string& name, std::int32_t& value) {
  read_integer(name, value);
}

void SerializerIn::serialize_value(const std::string& name, std::uint32_t& value) {
  read_integer(name, value);
}

void SerializerIn::serialize_value(const std::string& name, std::int8_t& value) {
  read_integer(name, value);
}

void SerializerIn::serialize_value(const std::string& name, std::uint8_t& value) {
  read_integer(name, value);
}

void SerializerIn::serialize_value(const std::string& name, double& value) {
  VIMO_LOG(2, "%s: read %s", this, name);
  value = current_as<double>(name);
}

// Only true and false are accepted; the numbers 0 and 1 raise TypeError.
void SerializerIn::serialize_value(const std::string& name, bool& value) {
  VIMO_LOG(2, "%s: read %s", this, name);
  value = current_as<bool>(name);
}

void SerializerIn::serialize_value(const std::string& name, std::string& value) {
  VIMO_LOG(2, "%s: read %s", this, name);
  value = current_as<std::string>(name);
}

void SerializerIn::serialize_value(const std::string& name, Buffer& value) {
  VIMO_LOG(2, "%s: read %s", this, name);
  try {
    // Decoding finishes before anything is appended, so bad text leaves the buffer as it was.
    // Bytes already in the buffer are kept.
    Buffer decoded = vimo::base64::decode(current_as<std::string>(name));
    value.append(decoded.data(), decoded.size());
  } catch (const vimo::base64::DecodeError& error) {
    InvalidValueError wrapped(name, "not a base64 text");
    wrapped.inner_exception(std::make_unique<vimo::base64::DecodeError>(error));
    throw wrapped;
  }
}

void SerializerIn::serialize_value(const std::string& name, boost::posix_time::ptime& value) {
  VIMO_LOG(2, "%s: read %s", this, name);
  value = parse_time(name, current_as<std::string>(name));
}

// Tests for the key without entering it, so fill starts with the enclosing object as the current
// value. A member that is null counts as present; if the key is absent, fill is not called.
void SerializerIn::serialize_option(const std::string& name, bool,
                                    const std::function<void()>& fill) {
  Object& object = current_as<Object>(name);
  if (object.count(name) != 0) fill();
}

}  // namespace json
}  // namespace serialization
}  // namespace vimo
