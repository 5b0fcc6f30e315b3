#pragma once
// vimo/http/: the error of an HTTP exchange, shared by the HTTP and server layers.
// An HTTP exchange that ended with an unexpected status.
#include <cstdint>
#include <string>

#include "vimo/core/exception.hh"

namespace vimo {
namespace http {

/// StatusError is the error of an HTTP exchange that ended with a status
/// its caller did not accept; it carries the status code, so handlers can
/// tell the cases apart by number.
class StatusError : public Error {
 public:
  StatusError(std::int32_t code, const std::string& message);

  std::int32_t code() const { return code_; }
  /// Errors of the same code are equal, whatever their messages.
  bool operator==(const StatusError& other) const { return code_ == other.code_; }
  bool operator!=(const StatusError& other) const { return !(*this == other); }

 private:
  std::int32_t code_;
};

}  // namespace http
}  // namespace vimo
