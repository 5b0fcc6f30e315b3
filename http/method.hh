#pragma once
// The HTTP request methods.
#include <cstdint>
#include <ostream>

namespace http {

/// Method is the verb of an HTTP request.
enum Method : std::int32_t {
  DELETE = 0,
  GET = 1,
  POST = 2,
  PUT = 3,
};

/// Writes the method's standard name ("GET", ...).
std::ostream& operator<<(std::ostream& out, Method method);

}  // namespace http
