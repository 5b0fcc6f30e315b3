#pragma once
// How each proxy asked for credentials, remembered for the next requests.
#include <string>
#include <unordered_map>

#include "http/settings/proxy.hh"

namespace http {

/// ProxySchemes is a multi driver's memory of the authentication scheme each
/// proxy challenged with. A request through a proxy that never challenged
/// lets libcurl pick any scheme, so it goes out without credentials and
/// meets the proxy's 407 (after which libcurl sends it again, on a new
/// connection when the proxy closed the one it answered on). Once the proxy
/// has challenged, later requests name exactly its scheme: libcurl then sends
/// Basic credentials with the first request, and for the schemes that need
/// the proxy's challenge first (Digest, NTLM, Negotiate) it asks with an empty
/// body, so that no body goes out before the proxy has accepted.
///
/// Used on the driver's thread only.
class ProxySchemes {
 public:
  /// The CURLOPT_PROXYAUTH value for a request through `proxy`: the scheme
  /// it challenged with last, or every scheme when it never challenged.
  unsigned long wanted(const Proxy& proxy) const;
  /// A transfer through `proxy` met a challenge offering `offered`
  /// (CURLINFO_PROXYAUTH_AVAIL): remembers the scheme libcurl takes among
  /// them, or forgets the proxy when it offered none that libcurl speaks.
  void challenged(const Proxy& proxy, unsigned long offered);

 private:
  static std::string key(const Proxy& proxy);

  /// Proxy (kind, host and port) to its scheme; at most
  /// `limits::remembered_proxies` of them.
  std::unordered_map<std::string, unsigned long> schemes_;
};

}  // namespace http
