#pragma once
// Temporary: the request methods until the HTTP client lands.
#include <ostream>
namespace http {
enum class Method { delete_ = 0, get = 1, post = 2, put = 3 };
inline std::ostream& operator<<(std::ostream& out, Method m) {
  switch (m) {
    case Method::delete_:
      return out << "DELETE";
    case Method::get:
      return out << "GET";
    case Method::post:
      return out << "POST";
    case Method::put:
      return out << "PUT";
  }
  return out;
}
}  // namespace http
