#pragma once
// vimo/json/: the JSON text layer, its document tree (dom/) and the JSON serializers.
// Errors of the JSON text layer.

#include <cstddef>
#include <string>

#include "vimo/core/exception.hh"

namespace vimo {
namespace json {

/// ParseError reports text that is not JSON.
class ParseError : public vimo::Error {
 public:
  explicit ParseError(const std::string& message);
};

/// TooLargeError reports a document past one of the reader's limits: longer
/// than its byte limit, or holding more values than its element limit;
/// reading stops at the limit.
class TooLargeError : public ParseError {
 public:
  /// What the limit counts.
  enum class Measure { bytes, elements };

  explicit TooLargeError(std::size_t limit, Measure measure = Measure::bytes);
  std::size_t limit() const { return limit_; }
  Measure measure() const { return measure_; }

 private:
  std::size_t limit_;
  Measure measure_;
};

/// EncodingError reports a text to be written that is not valid UTF-8.
class EncodingError : public vimo::Error {
 public:
  explicit EncodingError(const std::string& message);
};

}  // namespace json
}  // namespace vimo
