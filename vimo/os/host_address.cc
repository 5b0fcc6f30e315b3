#include "vimo/os/host_address.hh"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vimo.HostAddress");

namespace vimo {

std::ostream& operator<<(std::ostream& out, const HostAddress& address) {
  return out << address.address;
}

std::map<std::string, HostAddress> host_addresses() {
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof(host) - 1) != 0)
    throw Error(format_string("unable to read the host name: %s", std::strerror(errno)));
  struct ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0)
    throw Error(format_string("unable to list the network interfaces: %s", std::strerror(errno)));
  std::unique_ptr<struct ifaddrs, void (*)(struct ifaddrs*)> owner(list, ::freeifaddrs);
  std::map<std::string, HostAddress> result;
  int index = 0;
  for (auto it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
    if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text))) continue;
    VIMO_LOG(3, "interface %s: %s", it->ifa_name, text);
    result[format_string("%s-%s", host, index++)] = HostAddress{"", text};
  }
  return result;
}

bool is_loopback_host(std::string host) {
  if (host.size() == 9 && strncasecmp(host.c_str(), "localhost", 9) == 0) return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

}  // namespace vimo
