#pragma once
// The IPv4 addresses at which the local host can be reached.

#include <map>
#include <ostream>
#include <string>

namespace vimo {

/// HostAddress is one IPv4 address of the host; it prints as the address.
struct HostAddress {
  /// Left empty by host_addresses.
  std::string name;
  /// Dotted decimal.
  std::string address;
};

std::ostream& operator<<(std::ostream& out, const HostAddress& address);

/// The IPv4 addresses of the interfaces that are up, loopback left out,
/// keyed by the host's name and an index in interface order. Throws
/// vimo::Error when the interfaces cannot be listed.
std::map<std::string, HostAddress> host_addresses();

/// Whether `host` names this machine's loopback interface: "localhost", a
/// 127.0.0.0/8 address or ::1 (bracketed or not).
bool is_loopback_host(std::string host);

}  // namespace vimo
