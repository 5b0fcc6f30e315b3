#pragma once
// What a request set on its easy handle that the next request may keep.
// Only the HTTP client's own sources include this.
#include <cstddef>
#include <cstdint>
#include <string>

#include "http/method.hh"
#include "http/settings/configuration.hh"
#include "sched/duration.hh"

namespace http {
namespace detail {

/// HandleShape is the part of an easy handle's options that follows from a
/// request's settings and method alone (version, limits, certificate
/// checks, buffer, body form), for a request that goes direct. A handle
/// whose last request left only these options, besides the ones every
/// request sets again, serves a request of the same shape without being
/// reset and set up anew.
struct HandleShape {
  HandleShape(const Configuration& configuration, Method method);

  std::int32_t version;
  sched::OptionalDuration timeout;
  sched::OptionalDuration stall_timeout;
  bool ssl_verify_host;
  std::string ca_file;
  std::size_t receive_buffer;
  bool whole_response;
  bool stream;
  Method method;

  bool operator==(const HandleShape& other) const;
};

}  // namespace detail
}  // namespace http
