#pragma once
// Errors of the JSON text layer.

#include <string>

#include "vimo/exception.hh"

namespace vimo {
namespace json {

/// ParseError reports text that is not JSON.
class ParseError : public vimo::Error {
 public:
  explicit ParseError(const std::string& message);
};

/// EncodingError reports a text to be written that is not valid UTF-8.
class EncodingError : public vimo::Error {
 public:
  explicit EncodingError(const std::string& message);
};

}  // namespace json
}  // namespace vimo
