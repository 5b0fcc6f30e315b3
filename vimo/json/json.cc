/*
 * Parses JSON text into trees of boost::any and turns such trees back into text. Reading pulls a
 * stream buffer through a counting iterator into nlohmann's event parser, whose events the builder
 * stores directly in nested containers; the iterator enforces the byte limit, the builder the
 * element and depth limits. Writing first builds the complete text in a string, checking types and
 * UTF-8 on the way, and only then touches the stream, so a rejected tree leaves no partial output.
 */
#include "vimo/json/json.hh"

#include <algorithm>
#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <typeinfo>
#include <utility>

#include <nlohmann/json.hpp>

#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/json/detail/text.hh"
#include "vimo/serialization/errors.hh"
#include "vimo/serialization/limits.hh"

VIMO_LOG_COMPONENT("vimo.json");

namespace vimo {
namespace json {

namespace {

constexpr const char* parse_error_message = "invalid JSON";
constexpr const char* too_deep_message = "JSON nests too deep";
constexpr const char* encoding_message = "text is not valid UTF-8";
constexpr int indent_width = 4;

/// Clears the stream's error state when the call ends, however it ends.
class StateReset {
 public:
  explicit StateReset(std::ios& stream) : stream_(stream) {}
  ~StateReset() { stream_.clear(); }
  StateReset(const StateReset&) = delete;
  StateReset& operator=(const StateReset&) = delete;

 private:
  std::ios& stream_;
};

/// An input iterator over a stream buffer that counts the characters it
/// consumes and stops the reading at a limit. It holds the character at
/// its position, so that each step costs one call of the buffer.
class LimitedInput {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  /// The end of any input.
  LimitedInput() = default;
  // Peeks with sgetc, which consumes nothing, so input starts at the stream's current position. A
  // null buffer gives an iterator that is already at its end.
  LimitedInput(std::streambuf* buffer, std::size_t limit)
      : buffer_(buffer), limit_(limit), current_(buffer ? buffer->sgetc() : eof) {}

  char operator*() const { return std::char_traits<char>::to_char_type(current_); }
  // Counts the character being left and checks the limit before the buffer moves on. With a limit
  // of 3, "[1]" passes with consumed_ at 3, while a fourth step throws.
  LimitedInput& operator++() {
    if (++consumed_ > limit_) throw TooLargeError(limit_);
    current_ = buffer_->snextc();
    return *this;
  }
  // Compares only whether both sides are at their end, which is all a loop towards the end
  // iterator needs. Two iterators at different places in the text compare equal.
  bool operator==(const LimitedInput& other) const {
    return (current_ == eof) == (other.current_ == eof);
  }
  bool operator!=(const LimitedInput& other) const { return !(*this == other); }

 private:
  static constexpr int eof = std::char_traits<char>::eof();

  std::streambuf* buffer_ = nullptr;
  std::size_t limit_ = 0;
  std::size_t consumed_ = 0;
  int current_ = eof;
};

/// Builds the tree straight from the parser's events, without an
/// intermediate nlohmann value.
class TreeBuilder {
 public:
  using json = nlohmann::json;

  TreeBuilder(Unsigned big, std::size_t max_elements) : big_(big), max_elements_(max_elements) {}

  bool null() { return add(Null()); }
  bool boolean(bool value) { return add(value); }
  bool number_integer(json::number_integer_t value) { return add(std::int64_t(value)); }
  // Only values above 9223372036854775807 depend on the mode: 18446744073709551615 stays unsigned
  // under keep and becomes -1 otherwise. Smaller values are stored signed in both modes, so an
  // unsigned integer in a tree built here is above the signed range.
  bool number_unsigned(json::number_unsigned_t value) {
    if (value > std::uint64_t(std::numeric_limits<std::int64_t>::max()) && big_ == Unsigned::keep)
      return add(std::uint64_t(value));
    return add(static_cast<std::int64_t>(value));
  }
  // Integers that fit neither 64-bit type arrive here too, because nlohmann falls back to floating
  // point for them; 18446744073709551616 becomes a double.
  bool number_float(json::number_float_t value, const json::string_t&) {
    return add(double(value));
  }
  bool string(json::string_t& value) { return add(std::move(value)); }
  bool binary(json::binary_t&) { return false; }  // not produced by JSON text
  bool start_object(std::size_t) { return open(Object()); }
  // Kept until the member's value arrives. If that value is a container, place uses the key before
  // any inner key can overwrite it.
  bool key(json::string_t& key) {
    key_ = std::move(key);
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return open(Array()); }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  // Returning false ends the parse without an exception; sax_parse then returns false and read
  // throws the ParseError.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  bool too_deep() const { return too_deep_; }
  boost::any take() { return std::move(root_); }

 private:
  // An open container. Exactly one of the two pointers is set, and it tells place whether to
  // append or to assign by key.
  struct Frame {
    Object* object;
    Array* array;
  };

  /// Stores a value at the current place; returns that place.
  template <class T>
  boost::any* place(T&& value) {
    // Counted before it is stored: the tree never holds more.
    if (++elements_ > max_elements_)
      throw TooLargeError(max_elements_, TooLargeError::Measure::elements);
    // No container is open, so this is the outermost value.
    if (stack_.empty()) {
      root_ = std::forward<T>(value);
      return &root_;
    }
    Frame& top = stack_.back();
    if (top.array != nullptr) {
      top.array->emplace_back(std::forward<T>(value));
      return &top.array->back();
    }
    // A repeated key keeps the value of its last occurrence.
    boost::any& slot = (*top.object)[key_];
    // A repeated key still counts towards the element limit each time: {"a":1,"a":2} counts three
    // values, though the object ends with one member.
    slot = std::forward<T>(value);
    return &slot;
  }

  template <class T>
  bool add(T&& value) {
    place(std::forward<T>(value));
    return true;
  }

  template <class Container>
  bool open(Container&& container) {
    // The stack holds the containers already open, so with a limit of 2 the text [[ is accepted
    // and a third bracket is refused. The flag lets read tell this refusal from a syntax error.
    if (stack_.size() >= serialization::limits::json_depth) {
      too_deep_ = true;
      return false;
    }
    boost::any* slot = place(std::forward<Container>(container));
    // The held container stays where it is when the holder moves.
    stack_.push_back(Frame{boost::any_cast<Object>(slot), boost::any_cast<Array>(slot)});
    return true;
  }

  Unsigned big_;
  std::size_t max_elements_;
  std::size_t elements_ = 0;
  boost::any root_;
  // Innermost container last. A parent array can grow, and so move its elements, only after the
  // child above it is closed.
  std::vector<Frame> stack_;
  std::string key_;
  bool too_deep_ = false;
};

/// The value types a tree may hold.
enum class Kind {
  map,
  object,
  array,
  string,
  chars,
  boolean,
  i16,
  i32,
  i64,
  u16,
  u32,
  u64,
  f32,
  f64,
  null,
  unknown
};

/// The kind of a held type. The same type mostly has the same type_info
/// object, so addresses are compared first; comparing type_info objects,
/// which may compare their names, is the fallback.
Kind kind_of(const std::type_info& type) {
  // Each type appears once, so the order affects only how soon a match is found. An empty
  // boost::any reports void, which is not listed and gives unknown.
  static const std::pair<const std::type_info*, Kind> kinds[] = {
      {&typeid(std::string), Kind::string},
      {&typeid(std::int64_t), Kind::i64},
      {&typeid(Object), Kind::object},
      {&typeid(Array), Kind::array},
      {&typeid(bool), Kind::boolean},
      {&typeid(double), Kind::f64},
      {&typeid(std::int32_t), Kind::i32},
      {&typeid(std::uint64_t), Kind::u64},
      {&typeid(std::uint32_t), Kind::u32},
      {&typeid(Null), Kind::null},
      {&typeid(std::map<std::string, boost::any>), Kind::map},
      {&typeid(const char*), Kind::chars},
      {&typeid(std::int16_t), Kind::i16},
      {&typeid(std::uint16_t), Kind::u16},
      {&typeid(float), Kind::f32},
  };
  // Tries all addresses before any full comparison, so the slower pass runs only for types whose
  // type_info is duplicated or not in the table.
  for (const auto& [held, kind] : kinds)
    if (held == &type) return kind;
  for (const auto& [held, kind] : kinds)
    if (*held == type) return kind;
  return Kind::unknown;
}

/// Writes trees as JSON text into a string.
class Writer {
 public:
  explicit Writer(int indent) : indent_(indent) {}

  // Appends one node and, by recursion, everything below it. The depth is the number of containers
  // around the node; it sets the indentation and selects the scratch vector. The unchecked casts
  // rely on kind_of having just established the type.
  void value(const boost::any& node, int depth) {
    switch (kind_of(node.type())) {
      case Kind::map:
        object(*boost::unsafe_any_cast<std::map<std::string, boost::any>>(&node), depth);
        break;
      case Kind::object: {
        // Members in key order; one scratch vector per depth, reused.
        const Object& members = *boost::unsafe_any_cast<Object>(&node);
        if (sorted_.size() <= std::size_t(depth)) sorted_.resize(depth + 1);
        // Taken out of sorted_ while in use, because writing a nested object may resize sorted_
        // and move the vectors in it.
        std::vector<const Object::value_type*> sorted;
        sorted.swap(sorted_[depth]);
        sorted.clear();
        for (const auto& member : members) sorted.push_back(&member);
        // Keys in one object are unique, so the result does not depend on the hash order.
        // Comparison is by byte, so "Z" comes before "a".
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto* a, const auto* b) { return a->first < b->first; });
        object(sorted, depth);
        // Hands the vector back with its capacity, for the next object at this depth.
        sorted.swap(sorted_[depth]);
        break;
      }
      case Kind::array:
        array(*boost::unsafe_any_cast<Array>(&node), depth);
        break;
      case Kind::string: {
        const std::string& chars = *boost::unsafe_any_cast<std::string>(&node);
        text(chars.data(), chars.size());
        break;
      }
      case Kind::chars: {
        const char* chars = *boost::unsafe_any_cast<const char*>(&node);
        VIMO_ASSERT(chars != nullptr);
        text(chars, std::strlen(chars));
        break;
      }
      case Kind::boolean:
        out_ += *boost::unsafe_any_cast<bool>(&node) ? "true" : "false";
        break;
      case Kind::i16:
        detail::append_integer(out_, *boost::unsafe_any_cast<std::int16_t>(&node));
        break;
      case Kind::i32:
        detail::append_integer(out_, *boost::unsafe_any_cast<std::int32_t>(&node));
        break;
      case Kind::i64:
        detail::append_integer(out_, *boost::unsafe_any_cast<std::int64_t>(&node));
        break;
      case Kind::u16:
        detail::append_integer(out_, *boost::unsafe_any_cast<std::uint16_t>(&node));
        break;
      case Kind::u32:
        detail::append_integer(out_, *boost::unsafe_any_cast<std::uint32_t>(&node));
        break;
      case Kind::u64:
        detail::append_integer(out_, *boost::unsafe_any_cast<std::uint64_t>(&node));
        break;
      case Kind::f32:
        detail::append_real(out_, double(*boost::unsafe_any_cast<float>(&node)));
        break;
      case Kind::f64:
        detail::append_real(out_, *boost::unsafe_any_cast<double>(&node));
        break;
      case Kind::null:
        out_ += "null";
        break;
      // An empty boost::any ends here as well; JSON null has to be given as Null.
      case Kind::unknown:
        VIMO_ASSERT_MSG(false, "cannot write a %s as JSON", serialization::type_name(node.type()));
    }
  }

  std::string& result() { return out_; }

 private:
  template <class Members>
  void object(const Members& members, int depth) {
    // Stays on one line even in indented output.
    if (members.empty()) {
      out_ += "{}";
      return;
    }
    out_ += '{';
    bool first = true;
    // A member is either a map entry or, for sorted objects, a pointer to one; the overloads of
    // key_of and value_of hide the difference.
    for (const auto& member : members) {
      if (!first) out_ += ',';
      first = false;
      newline(depth + 1);
      text(key_of(member).data(), key_of(member).size());
      out_ += indent_ > 0 ? ": " : ":";
      value(value_of(member), depth + 1);
    }
    newline(depth);
    out_ += '}';
  }

  template <class P>
  static const std::string& key_of(const P* member) {
    return member->first;
  }
  template <class P>
  static const std::string& key_of(const P& member) {
    return member.first;
  }
  template <class P>
  static const boost::any& value_of(const P* member) {
    return member->second;
  }
  template <class P>
  static const boost::any& value_of(const P& member) {
    return member.second;
  }

  void array(const Array& elements, int depth) {
    if (elements.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    bool first = true;
    for (const auto& element : elements) {
      if (!first) out_ += ',';
      first = false;
      newline(depth + 1);
      value(element, depth + 1);
    }
    newline(depth);
    out_ += ']';
  }

  // Does nothing in compact output. With an indent of 4, depth 2 starts a line with 8 spaces.
  void newline(int depth) {
    if (indent_ == 0) return;
    out_ += '\n';
    out_.append(std::size_t(depth) * indent_, ' ');
  }

  // Used for both keys and string values, so neither can bring invalid UTF-8 into the output.
  void text(const char* chars, std::size_t size) {
    if (!detail::valid_utf8(chars, size)) throw EncodingError(encoding_message);
    detail::append_quoted(out_, chars, size, detail::Slash::plain);
  }

  int indent_;
  std::string out_;
  std::vector<std::vector<const Object::value_type*>> sorted_;
};

}  // namespace

ParseError::ParseError(const std::string& message) : vimo::Error(message) {}

namespace {
std::string too_large_message(std::size_t limit, TooLargeError::Measure measure) {
  switch (measure) {
    case TooLargeError::Measure::bytes:
      return format_string("JSON document longer than %s bytes", limit);
    case TooLargeError::Measure::elements:
      return format_string("JSON document of more than %s values", limit);
  }
  vimo::unreachable();
}
}  // namespace

// The message is built from the parameters, since the base is constructed before limit_ and
// measure_ are set.
TooLargeError::TooLargeError(std::size_t limit, Measure measure)
    : ParseError(too_large_message(limit, measure)), limit_(limit), measure_(measure) {}

EncodingError::EncodingError(const std::string& message) : vimo::Error(message) {}

boost::any read(std::istream& in, Unsigned big, std::size_t max_bytes, std::size_t max_elements) {
  VIMO_LOG_SCOPE(2, "reading JSON");
  StateReset reset(in);
  TreeBuilder builder(big, max_elements);
  bool parsed = false;
  try {
    // With strict off, parsing stops after the first value and text behind it is no error. A
    // TooLargeError thrown by the iterator or the builder is not an nlohmann exception, so it
    // passes the handler below and reaches the caller unchanged.
    parsed = nlohmann::json::sax_parse(LimitedInput(in.rdbuf(), max_bytes), LimitedInput(),
                                       &builder, nlohmann::json::input_format_t::json,
                                       /*strict=*/false);
  } catch (const nlohmann::json::exception&) {
    parsed = false;
  }
  if (!parsed) throw ParseError(builder.too_deep() ? too_deep_message : parse_error_message);
  return builder.take();
}

void write(std::ostream& out, const boost::any& value, bool terminate) {
  VIMO_LOG_SCOPE(2, "writing JSON");
  Writer writer(0);
  // Must come before any use of the stream: a failed assertion or an EncodingError leaves here
  // with nothing written.
  writer.value(value, 0);
  if (terminate) writer.result() += terminator;
  // Declared ahead of the write and flush so that its destructor runs after both and clears
  // whatever failure they set.
  StateReset reset(out);
  out.write(writer.result().data(), std::streamsize(writer.result().size()));
  out.flush();
}

std::string write_indented(const boost::any& value) {
  Writer writer(indent_width);
  writer.value(value, 0);
  // The move is needed because result returns a reference; without it the text would be copied.
  return std::move(writer.result());
}

std::string write_string(const boost::any& value) {
  Writer writer(0);
  writer.value(value, 0);
  return std::move(writer.result());
}

// Wrapping the object in a boost::any copies the whole tree. The output ends with the terminator,
// also when the object is printed in the middle of other text.
std::ostream& operator<<(std::ostream& out, const Object& object) {
  write(out, boost::any(object), true);
  return out;
}

std::ostream& operator<<(std::ostream& out, const std::map<std::string, boost::any>& object) {
  write(out, boost::any(object), true);
  return out;
}

namespace detail {

// Walks the text one sequence at a time; i is always at the start of a sequence. For e2 82 ac the
// lead gives length 3, both following bytes are in range, and i advances by 3. Empty text is
// valid.
bool valid_utf8(const char* text, std::size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  while (i < size) {
    // Plain ASCII, the common case, eight bytes at a time.
    while (size - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      // The mask picks the top bit of each byte, so the test works in either byte order. On a hit
      // the code below goes on bytewise from the start of this word.
      if ((word & 0x8080808080808080u) != 0) break;
      i += 8;
    }
    if (i == size) break;
    unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xbf;  // range of the second byte
    // Leads c0 and c1 are left out because they could only encode values below 0x80, which take
    // one byte.
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      if (lead == 0xe0) low = 0xa0;   // no overlong forms
      if (lead == 0xed) high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      // A smaller second byte would encode a value below U+10000, which fits in three bytes.
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
    } else {
      return false;
    }
    // Checked before the following bytes are read, so a sequence cut off at the end is rejected
    // without reading past size.
    if (size - i < length) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k)
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xbf) return false;
    i += length;
  }
  return true;
}

}  // namespace detail

}  // namespace json
}  // namespace vimo
