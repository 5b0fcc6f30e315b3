#pragma once
// The settings of one proxy server for outgoing HTTP requests.

#include <cstdint>
#include <ostream>
#include <string>

#include "vimo/core/printable.hh"

namespace http {

/// Proxy is the value describing one proxy server: kind, host, port and
/// credentials. Its printed form never shows the credentials.
class Proxy : public vimo::Printable {
 public:
  enum class Type : std::int32_t {
    none = 0,
    http = 1,
    https = 2,
    socks = 3,
  };

  Proxy();
  Proxy(Type type, const std::string& host, std::uint16_t port, const std::string& username,
        const std::string& password);

  void print(std::ostream& out) const override;

  Type type;
  std::string host;
  std::uint16_t port;
  std::string username;
  std::string password;
};

std::ostream& operator<<(std::ostream& out, Proxy::Type type);

}  // namespace http
