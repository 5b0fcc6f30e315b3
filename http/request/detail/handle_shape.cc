#include "http/request/detail/handle_shape.hh"

namespace http {
namespace detail {

HandleShape::HandleShape(const Configuration& configuration, Method method)
    : version(configuration.version),
      timeout(configuration.timeout),
      stall_timeout(configuration.stall_timeout),
      ssl_verify_host(configuration.ssl_verify_host),
      ca_file(configuration.ca_file),
      receive_buffer(configuration.receive_buffer),
      whole_response(configuration.whole_response),
      stream(configuration.stream),
      method(method) {}

bool HandleShape::operator==(const HandleShape& other) const {
  return version == other.version && timeout == other.timeout &&
         stall_timeout == other.stall_timeout && ssl_verify_host == other.ssl_verify_host &&
         ca_file == other.ca_file && receive_buffer == other.receive_buffer &&
         whole_response == other.whole_response && stream == other.stream && method == other.method;
}

}  // namespace detail
}  // namespace http
