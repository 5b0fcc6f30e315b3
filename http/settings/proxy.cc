/*
 * Builds the settings of one proxy and prints them as kind, host and port.
 */
#include "http/settings/proxy.hh"

namespace http {

Proxy::Proxy() : type(Type::none), port(0) {}

Proxy::Proxy(Type type, const std::string& host, std::uint16_t port, const std::string& username,
             const std::string& password)
    : type(type), host(host), port(port), username(username), password(password) {}

void Proxy::print(std::ostream& out) const {
  out << "Proxy(" << type << ", " << host << ":" << port << ")";
}

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// out a kind added without a name. A value outside the enum matches no case and reaches the last
// return.
std::ostream& operator<<(std::ostream& out, Proxy::Type type) {
  switch (type) {
    case Proxy::Type::none:
      return out << "none";
    case Proxy::Type::http:
      return out << "http";
    case Proxy::Type::https:
      return out << "https";
    case Proxy::Type::socks:
      return out << "socks";
  }
  // A value read from outside that names no kind.
  return out << "unknown proxy type(" << static_cast<std::int32_t>(type) << ")";
}

}  // namespace http
