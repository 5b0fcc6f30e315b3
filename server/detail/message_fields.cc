#include "server/detail/message_fields.hh"

#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "vimo/assert.hh"
#include "vimo/base64.hh"
#include "vimo/buffer.hh"
#include "vimo/finally.hh"
#include "vimo/json/error.hh"
#include "vimo/json/json.hh"
#include "vimo/serialization/errors.hh"
#include "vimo/serialization/limits.hh"
#include "vimo/serialization/time_format.hh"

namespace server {
namespace detail {

namespace {

constexpr const char* parse_error_message = "invalid JSON";
constexpr const char* too_deep_message = "JSON nests too deep";
constexpr const char* not_base64_reason = "not a base64 text";
/// Entries and text bytes made room for before parsing, enough for the
/// messages the service sends most.
constexpr std::size_t values_reserved = 32;

using Kind = MessageFields::Kind;
using vimo::serialization::InvalidValueError;
using vimo::serialization::MissingKeyError;
using vimo::serialization::RangeError;
using vimo::serialization::TypeError;

}  // namespace

/// Builder fills the flat list from the parser's events.
class MessageFields::Builder {
 public:
  using json = nlohmann::json;

  explicit Builder(MessageFields& fields) : fields_(fields) {}

  bool null() {
    add(Kind::null);
    return true;
  }
  bool boolean(bool value) {
    add(Kind::boolean).boolean = value;
    return true;
  }
  bool number_integer(json::number_integer_t value) {
    add(Kind::integer).integer = value;
    return true;
  }
  bool number_unsigned(json::number_unsigned_t value) {
    // Above the signed range the bits are kept, as the tree keeps them.
    add(Kind::integer).integer = static_cast<std::int64_t>(value);
    return true;
  }
  bool number_float(json::number_float_t value, const json::string_t&) {
    add(Kind::real).real = value;
    return true;
  }
  bool string(json::string_t& value) {
    Value& entry = add(Kind::string);
    entry.offset = static_cast<std::uint32_t>(fields_.texts_.size());
    entry.size = static_cast<std::uint32_t>(value.size());
    fields_.texts_.append(value);
    return true;
  }
  bool binary(json::binary_t&) { return false; }  // not produced by JSON text
  bool start_object(std::size_t) { return open(Kind::object); }
  bool key(json::string_t& key) {
    key_offset_ = static_cast<std::uint32_t>(fields_.texts_.size());
    key_size_ = static_cast<std::uint32_t>(key.size());
    fields_.texts_.append(key);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Kind::array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  bool too_deep() const { return too_deep_; }

 private:
  Value& add(Kind kind) {
    Value entry{};
    entry.kind = kind;
    if (!open_.empty() && fields_.values_[open_.back()].kind == Kind::object) {
      entry.key_offset = key_offset_;
      entry.key_size = key_size_;
    }
    fields_.values_.push_back(entry);
    return fields_.values_.back();
  }

  bool open(Kind kind) {
    if (open_.size() >= vimo::serialization::limits::json_depth) {
      too_deep_ = true;
      return false;
    }
    add(kind);
    open_.push_back(fields_.values_.size() - 1);
    return true;
  }

  bool close() {
    fields_.values_[open_.back()].offset = static_cast<std::uint32_t>(fields_.values_.size());
    open_.pop_back();
    return true;
  }

  MessageFields& fields_;
  std::vector<std::size_t> open_;
  std::uint32_t key_offset_ = 0;
  std::uint32_t key_size_ = 0;
  bool too_deep_ = false;
};

MessageFields::MessageFields(const std::string& text) {
  if (text.size() > vimo::serialization::limits::json_document_bytes)
    throw vimo::json::TooLargeError(vimo::serialization::limits::json_document_bytes);
  values_.reserve(values_reserved);
  texts_.reserve(text.size());
  Builder builder(*this);
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                       nlohmann::json::input_format_t::json,
                                       /*strict=*/false);
  } catch (const nlohmann::json::exception&) {
    parsed = false;
  }
  if (!parsed || values_.empty())
    throw vimo::json::ParseError(builder.too_deep() ? too_deep_message : parse_error_message);
}

std::size_t MessageFields::after(std::size_t index) const {
  const Value& value = values_[index];
  if (value.kind == Kind::object || value.kind == Kind::array) return value.offset;
  return index + 1;
}

std::ptrdiff_t MessageFields::member(std::size_t object, const char* name, std::size_t size) const {
  VIMO_ASSERT(values_[object].kind == Kind::object);
  std::ptrdiff_t found = -1;
  for (std::size_t i = object + 1; i < values_[object].offset; i = after(i)) {
    const Value& value = values_[i];
    if (value.key_size == size && std::memcmp(texts_.data() + value.key_offset, name, size) == 0)
      found = static_cast<std::ptrdiff_t>(i);
  }
  return found;
}

std::string MessageFields::text(std::size_t index) const {
  const Value& value = values_[index];
  VIMO_ASSERT(value.kind == Kind::string);
  return std::string(texts_, value.offset, value.size);
}

const std::type_info& MessageFields::held_type(Kind kind) {
  switch (kind) {
    case Kind::null:
      return typeid(vimo::json::Null);
    case Kind::boolean:
      return typeid(bool);
    case Kind::integer:
      return typeid(std::int64_t);
    case Kind::real:
      return typeid(double);
    case Kind::string:
      return typeid(std::string);
    case Kind::object:
      return typeid(vimo::json::Object);
    case Kind::array:
      return typeid(vimo::json::Array);
  }
  vimo::unreachable();
}

boost::any MessageFields::tree(std::size_t index) const {
  const Value& value = values_[index];
  switch (value.kind) {
    case Kind::null:
      return vimo::json::Null();
    case Kind::boolean:
      return value.boolean;
    case Kind::integer:
      return value.integer;
    case Kind::real:
      return value.real;
    case Kind::string:
      return text(index);
    case Kind::object: {
      vimo::json::Object object;
      for (std::size_t i = index + 1; i < value.offset; i = after(i)) {
        const Value& member = values_[i];
        // A repeated key keeps its last value.
        object[std::string(texts_, member.key_offset, member.key_size)] = tree(i);
      }
      return object;
    }
    case Kind::array: {
      vimo::json::Array array;
      for (std::size_t i = index + 1; i < value.offset; i = after(i)) array.push_back(tree(i));
      return array;
    }
  }
  vimo::unreachable();
}

/*------------.
| FieldReader |
`------------*/

FieldReader::FieldReader(const MessageFields& fields, std::size_t start, bool versioned)
    : vimo::serialization::SerializerIn(nullptr, versioned), fields_(fields), current_{start} {}

const MessageFields::Value& FieldReader::current(const std::string& name, Kind kind,
                                                 const std::type_info& requested) const {
  VIMO_ASSERT(!current_.empty());
  const MessageFields::Value& value = fields_.at(current_.back());
  if (value.kind != kind) throw TypeError(name, requested, MessageFields::held_type(value.kind));
  return value;
}

bool FieldReader::enter(const std::string& name) {
  current(name, Kind::object, typeid(vimo::json::Object));
  const std::ptrdiff_t found = fields_.member(current_.back(), name);
  if (found < 0) throw MissingKeyError(name);
  current_.push_back(static_cast<std::size_t>(found));
  return true;
}

void FieldReader::leave(const std::string&) {
  VIMO_ASSERT(!current_.empty());
  current_.pop_back();
}

void FieldReader::serialize_array(const std::string& name, int,
                                  const std::function<void()>& element) {
  const std::size_t array = current_.back();
  const std::size_t end = current(name, Kind::array, typeid(vimo::json::Array)).offset;
  for (std::size_t i = array + 1; i < end; i = fields_.after(i)) {
    current_.push_back(i);
    vimo::SafeFinally pop([this] { current_.pop_back(); });
    element();
  }
}

void FieldReader::serialize_value(const std::string& name, std::int64_t& value) {
  value = current(name, Kind::integer, typeid(std::int64_t)).integer;
}

void FieldReader::serialize_value(const std::string& name, std::uint64_t& value) {
  std::int64_t read = 0;
  serialize_value(name, read);
  if (read < 0) throw RangeError(name, 64, false);
  value = static_cast<std::uint64_t>(read);
}

template <class T>
void FieldReader::read_integer(const std::string& name, T& value) {
  std::int64_t read = 0;
  serialize_value(name, read);
  if (read > std::int64_t(std::numeric_limits<T>::max()))
    throw RangeError(name, int(sizeof(T) * 8), true);
  if (read < std::int64_t(std::numeric_limits<T>::min()))
    throw RangeError(name, int(sizeof(T) * 8), false);
  value = T(read);
}

void FieldReader::serialize_value(const std::string& name, std::int32_t& value) {
  read_integer(name, value);
}

void FieldReader::serialize_value(const std::string& name, std::uint32_t& value) {
  read_integer(name, value);
}

void FieldReader::serialize_value(const std::string& name, std::int8_t& value) {
  read_integer(name, value);
}

void FieldReader::serialize_value(const std::string& name, std::uint8_t& value) {
  read_integer(name, value);
}

void FieldReader::serialize_value(const std::string& name, double& value) {
  const MessageFields::Value& held = fields_.at(current_.back());
  if (held.kind == Kind::integer)
    value = double(held.integer);
  else
    value = current(name, Kind::real, typeid(double)).real;
}

void FieldReader::serialize_value(const std::string& name, bool& value) {
  value = current(name, Kind::boolean, typeid(bool)).boolean;
}

void FieldReader::serialize_value(const std::string& name, std::string& value) {
  current(name, Kind::string, typeid(std::string));
  value = fields_.text(current_.back());
}

void FieldReader::serialize_value(const std::string& name, vimo::Buffer& value) {
  std::string text;
  serialize_value(name, text);
  try {
    vimo::Buffer decoded = vimo::base64::decode(text);
    value.append(decoded.data(), decoded.size());
  } catch (const vimo::base64::DecodeError& error) {
    InvalidValueError wrapped(name, not_base64_reason);
    wrapped.inner_exception(std::make_unique<vimo::base64::DecodeError>(error));
    throw wrapped;
  }
}

void FieldReader::serialize_value(const std::string& name, boost::posix_time::ptime& value) {
  std::string text;
  serialize_value(name, text);
  value = vimo::serialization::parse_time(name, text);
}

void FieldReader::serialize_option(const std::string& name, bool,
                                   const std::function<void()>& fill) {
  current(name, Kind::object, typeid(vimo::json::Object));
  if (fields_.member(current_.back(), name) >= 0) fill();
}

}  // namespace detail
}  // namespace server
