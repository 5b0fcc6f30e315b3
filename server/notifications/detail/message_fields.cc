#include "server/notifications/detail/message_fields.hh"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "vimo/bytes/base64.hh"
#include "vimo/bytes/buffer.hh"
#include "vimo/core/assert.hh"
#include "vimo/json/detail/text.hh"
#include "vimo/json/error.hh"
#include "vimo/json/json.hh"
#include "vimo/lifetime/finally.hh"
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
/// The UTF-8 byte order mark, passed over at the very start of a text as
/// the JSON layer's reader passes it over.
constexpr char byte_order_mark[] = "\xEF\xBB\xBF";
constexpr std::size_t byte_order_mark_bytes = sizeof byte_order_mark - 1;

using Kind = MessageFields::Kind;
using vimo::serialization::InvalidValueError;
using vimo::serialization::MissingKeyError;
using vimo::serialization::RangeError;
using vimo::serialization::TypeError;

}  // namespace

/// Builder reads the text in one pass, in a loop with a stack of the open
/// containers (no recursion: it runs on coroutine stacks), and fills the
/// flat list. It takes what the JSON layer's parser takes, and refuses
/// what it refuses: bytes that are not UTF-8, control characters in
/// strings, lone surrogates, numbers past a double's range, nesting past
/// the limit.
class MessageFields::Builder {
 public:
  Builder(MessageFields& fields, const char* text, std::size_t size)
      : fields_(fields), p_(text), end_(text + size) {}

  /// Whether the text starts with one JSON value; what follows is ignored.
  bool parse() {
    while (true) {
      const Step step = value();
      if (step == Step::failed) return false;
      if (step == Step::opened) continue;
      // After a value: close what ends here, or go on with the next member.
      while (true) {
        if (open_.empty()) return true;
        white_space();
        if (p_ == end_) return false;
        const bool object = fields_.values_[open_.back()].kind == Kind::object;
        const char c = *p_++;
        if (c == (object ? '}' : ']')) {
          close();
          continue;
        }
        if (c != ',') return false;
        if (object && !member_key()) return false;
        break;
      }
    }
  }

  bool too_deep() const { return too_deep_; }

 private:
  void white_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  /// What reading one value did.
  enum class Step { failed, read, opened };

  /// One value, or the start of a container that is not empty (with its
  /// first member's key): its first element comes next.
  Step value() {
    white_space();
    if (p_ == end_) return Step::failed;
    switch (*p_) {
      case '{':
        ++p_;
        if (!open(Kind::object)) return Step::failed;
        white_space();
        if (p_ != end_ && *p_ == '}') {
          ++p_;
          close();
          return Step::read;
        }
        return member_key() ? Step::opened : Step::failed;
      case '[':
        ++p_;
        if (!open(Kind::array)) return Step::failed;
        white_space();
        if (p_ != end_ && *p_ == ']') {
          ++p_;
          close();
          return Step::read;
        }
        return Step::opened;
      case '"': {
        ++p_;
        const auto offset = static_cast<std::uint32_t>(fields_.texts_.size());
        if (!string()) return Step::failed;
        Value& entry = add(Kind::string);
        entry.offset = offset;
        entry.size = static_cast<std::uint32_t>(fields_.texts_.size() - offset);
        return Step::read;
      }
      case 't':
      case 'f': {
        const bool truth = *p_ == 't';
        if (!literal(truth ? "true" : "false")) return Step::failed;
        add(Kind::boolean).boolean = truth;
        return Step::read;
      }
      case 'n':
        if (!literal("null")) return Step::failed;
        add(Kind::null);
        return Step::read;
      default:
        return number() ? Step::read : Step::failed;
    }
  }

  /// A member's key and its colon; the key is kept for the value.
  bool member_key() {
    white_space();
    if (p_ == end_ || *p_ != '"') return false;
    ++p_;
    key_offset_ = static_cast<std::uint32_t>(fields_.texts_.size());
    if (!string()) return false;
    key_size_ = static_cast<std::uint32_t>(fields_.texts_.size() - key_offset_);
    white_space();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    return true;
  }

  bool literal(const char* word) {
    const std::size_t n = std::strlen(word);
    if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
    p_ += n;
    return true;
  }

  /// The rest of a string after its opening quote, appended to the texts.
  bool string() {
    std::string& out = fields_.texts_;
    while (true) {
      const char* run = p_;
      while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20)
        ++p_;
      if (!vimo::json::detail::valid_utf8(run, static_cast<std::size_t>(p_ - run))) return false;
      out.append(run, p_);
      if (p_ == end_) return false;
      const char c = *p_++;
      if (c == '"') return true;
      if (c != '\\' || p_ == end_) return false;  // a control character
      const char letter = *p_++;
      if (letter == 'u') {
        if (!unicode_escape()) return false;
        continue;
      }
      const int plain = vimo::json::detail::unescaped(letter);
      if (plain < 0) return false;
      out += static_cast<char>(plain);
    }
  }

  /// Four hex digits after "\u"; -1 when they are not there.
  long hex4() {
    if (end_ - p_ < 4) return -1;
    long code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = vimo::json::detail::hex_digit_value(*p_++);
      if (digit < 0) return -1;
      code = code << 4 | digit;
    }
    return code;
  }

  /// "\uXXXX", or a surrogate pair of two, as UTF-8.
  bool unicode_escape() {
    long code = hex4();
    if (code < 0 || (code >= 0xdc00 && code <= 0xdfff)) return false;
    if (code >= 0xd800 && code <= 0xdbff) {
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      const long low = hex4();
      if (low < 0xdc00 || low > 0xdfff) return false;
      code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
    }
    vimo::json::detail::append_utf8(fields_.texts_, static_cast<std::uint32_t>(code));
    return true;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  /// Whether the number in [first, last), written as JSON writes it and
  /// not 0, is below 1 in magnitude: its first significant digit stands
  /// after the decimal point once the exponent is applied. The exponent is
  /// read saturating, so any count of its digits is taken.
  static bool tiny(const char* first, const char* last) {
    const char* p = first;
    if (*p == '-') ++p;
    // Where the first significant digit stands: the count of digits
    // before the point, less the zeros after it when the integer part is 0.
    std::int64_t position = 0;
    if (*p == '0') {
      ++p;
      if (p != last && *p == '.')
        for (++p; p != last && *p == '0'; ++p) --position;
    } else {
      for (; p != last && digit(*p); ++p) ++position;
    }
    while (p != last && *p != 'e' && *p != 'E') ++p;
    std::int64_t exponent = 0;
    bool negative = false;
    if (p != last) {
      ++p;
      if (*p == '+' || *p == '-') negative = *p++ == '-';
      constexpr std::int64_t saturated = std::int64_t(1) << 40;
      for (; p != last; ++p) exponent = std::min(saturated, exponent * 10 + (*p - '0'));
    }
    return position + (negative ? -exponent : exponent) <= 0;
  }

  /// A number as JSON writes it: an integer when it has no fraction nor
  /// exponent and fits 64 bits (above the signed range its bits are kept),
  /// a real otherwise; one past a double's range is refused.
  bool number() {
    const char* const first = p_;
    bool whole = true;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_ || !digit(*p_)) return false;
    if (*p_ == '0')
      ++p_;
    else
      while (p_ != end_ && digit(*p_)) ++p_;
    if (p_ != end_ && *p_ == '.') {
      whole = false;
      ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      whole = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    if (whole) {
      if (*first == '-') {
        std::int64_t integer = 0;
        if (std::from_chars(first, p_, integer).ec == std::errc()) {
          add(Kind::integer).integer = integer;
          return true;
        }
      } else {
        std::uint64_t integer = 0;
        if (std::from_chars(first, p_, integer).ec == std::errc()) {
          add(Kind::integer).integer = static_cast<std::int64_t>(integer);
          return true;
        }
      }
    }
    double real = 0;
    const auto read = std::from_chars(first, p_, real);
    if (read.ec == std::errc::result_out_of_range) {
      // Past a double's range only when large: a tiny number becomes 0,
      // however far below the range it lies.
      if (!tiny(first, p_)) return false;
      real = *first == '-' ? -0.0 : 0.0;
    } else if (read.ec != std::errc()) {
      return false;
    }
    if (!std::isfinite(real)) return false;
    add(Kind::real).real = real;
    return true;
  }

  Value& add(Kind kind) {
    if (fields_.values_.size() >= vimo::serialization::limits::json_elements)
      throw vimo::json::TooLargeError(vimo::serialization::limits::json_elements,
                                      vimo::json::TooLargeError::Measure::elements);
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

  void close() {
    fields_.values_[open_.back()].offset = static_cast<std::uint32_t>(fields_.values_.size());
    open_.pop_back();
  }

  MessageFields& fields_;
  const char* p_;
  const char* const end_;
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
  const std::size_t skipped =
      text.compare(0, byte_order_mark_bytes, byte_order_mark) == 0 ? byte_order_mark_bytes : 0;
  Builder builder(*this, text.data() + skipped, text.size() - skipped);
  if (!builder.parse())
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
