#pragma once
// http/settings/: what one request is made with: its configuration and proxy.
// The settings one HTTP request is made with.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "http/limits.hh"
#include "http/settings/proxy.hh"
#include "sched/duration.hh"

namespace http {

/// Configuration is the value holding a request's settings: protocol
/// version, proxy, time limits, extra headers and cookies, streaming, the
/// status the request must end with, host-name verification and the
/// response size limit. `http::Request` copies it at construction.
///
///     http::Request::Configuration conf(sched::duration_seconds(30));
///     conf.expected_status = 200;
///     conf.header_add("Accept", "application/json");
class Configuration {
 public:
  using Map = std::unordered_map<std::string, std::string>;

  /// Without a stall limit of its own the configuration gets
  /// `limits::stall_timeout_default`; an explicit empty one means none.
  explicit Configuration(sched::OptionalDuration timeout = {},
                         sched::OptionalDuration stall_timeout = limits::stall_timeout_default,
                         std::int32_t version = 1, std::optional<Proxy> proxy = {});
  Configuration(const Configuration&) = default;
  Configuration& operator=(const Configuration&) = default;
  ~Configuration() = default;

  /// Adds a header unless one of that name is there already (the first
  /// value stays).
  void header_add(const std::string& name, const std::string& value);
  void header_remove(const std::string& name);

  /// Cookies sent with the request: name to value.
  Map cookies;
  /// 1 is HTTP/1.1; any other value HTTP/1.0.
  std::int32_t version;
  /// Applied only with a kind other than none, a host and a port.
  std::optional<Proxy> proxy;
  /// Limit of the whole transfer, in whole seconds (at least 1).
  sched::OptionalDuration timeout;
  /// The transfer fails when it moves less than one byte a second for this
  /// long (whole seconds, at least 1); empty means no stall limit.
  sched::OptionalDuration stall_timeout;
  /// Extra request header fields: name to value.
  Map headers;
  /// Start at construction and send the body in pieces as it is written.
  bool stream = false;
  /// Any other final status fails the request.
  std::optional<std::int32_t> expected_status;
  /// Check that the server certificate names the host. The certificate
  /// itself is always checked against the trusted authorities.
  bool ssl_verify_host = true;
  /// A file of trusted certificate authorities in place of the system's
  /// (for a private service); the certificate is verified either way.
  std::string ca_file;
  /// Unread response bytes the request may hold (see `http::TooLargeError`).
  std::size_t response_limit = limits::response_max_size;
  /// The caller takes the answer whole (`Request::response`): one whose
  /// header announces more than `response_limit` bytes fails with
  /// `http::TooLargeError` as soon as its header has arrived, before any of
  /// its body is read. Off for readers of a stream, which hold no more than
  /// they have not read yet.
  bool whole_response = false;
  /// Bytes libcurl takes from the connection at a time for this request;
  /// 0 keeps libcurl's own 16 KiB. Larger pieces mean fewer of them for a
  /// large download (libcurl keeps this between 1 KiB and 10 MiB).
  std::size_t receive_buffer = limits::receive_buffer_size;
};

}  // namespace http
