/*
 * Writes a request method to a stream as its standard name.
 */
#include "http/method.hh"

#include "vimo/core/assert.hh"

namespace http {

std::ostream& operator<<(std::ostream& out, Method method) {
  switch (method) {
    case DELETE:
      return out << "DELETE";
    case GET:
      return out << "GET";
    case POST:
      return out << "POST";
    case PUT:
      return out << "PUT";
  }
  // Reached only by a value outside the four enumerators.
  vimo::unreachable();
}

}  // namespace http
