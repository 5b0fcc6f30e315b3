#pragma once
// The JSON text parser of the document model.

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>

#include "vimo/json/dom/value.hh"
#include "vimo/json/error.hh"
#include "vimo/serialization/limits.hh"

namespace vimo {
namespace json {
namespace dom {

/// ParseError reports malformed JSON found by the parser: its text is the
/// problem, then the state of the input and the characters that follow.
class ParseError : public vimo::json::ParseError {
 public:
  ParseError(const std::string& message, const std::string& context);
};

/// Parser reads one JSON value from a character stream into a tree. It
/// consumes the value and the white space before it, nothing after, so a
/// stream may hold several values one after the other.
///
///     std::istringstream in(R"({"a": [1, 2.5]} trailing)");
///     std::unique_ptr<Value> root = Parser().parse(in);  // in at " trailing"
///
/// Numbers take the forms of the stream's number extraction: an optional
/// sign, digits with an optional fraction and exponent; one without
/// fraction or exponent that fits 64 bits is an Integer, any other a Real.
/// Strings may hold raw bytes of any value; their \u escapes must form
/// whole characters (a surrogate pair, never half of one). Containers nest
/// at most serialization::limits::json_depth deep, and a value may take at
/// most `max_bytes` bytes of input, white space before it included, and
/// hold at most `max_elements` values, itself and every member and element
/// below it counted. The parser does not recurse, so deep input cannot
/// exhaust a coroutine stack.
class Parser {
 public:
  explicit Parser(std::size_t max_bytes = serialization::limits::json_document_bytes,
                  std::size_t max_elements = serialization::limits::json_elements);

  /// Parses one value from the current position of `in`. Throws
  /// vimo::json::ParseError when `in` is not good or holds no value at all
  /// (empty input, only white space), dom::ParseError for malformed text,
  /// too deep nesting or a number out of range, and TooLargeError when the
  /// value is longer than `max_bytes` or holds more than `max_elements`
  /// values. Whatever was built is destroyed on
  /// failure. The end-of-file flag is set when the value ends the input.
  [[nodiscard]] std::unique_ptr<Value> parse(std::istream& in) const;

  std::size_t max_bytes() const { return max_bytes_; }
  std::size_t max_elements() const { return max_elements_; }

 private:
  std::size_t max_bytes_;
  std::size_t max_elements_;
};

/// Parser().parse(in).
[[nodiscard]] std::unique_ptr<Value> parse(std::istream& in);
/// Parses the text of a string.
[[nodiscard]] std::unique_ptr<Value> parse(const std::string& text);

}  // namespace dom
}  // namespace json
}  // namespace vimo
