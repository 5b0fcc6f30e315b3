#include "http/request/proxy_schemes.hh"

#include <curl/curl.h>

#include "http/limits.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("http.ProxySchemes");

namespace http {

namespace {

// The schemes libcurl picks from, in its own order of preference: a proxy
// that offers several is answered in the first of them.
constexpr unsigned long preferred[] = {CURLAUTH_NEGOTIATE, CURLAUTH_DIGEST, CURLAUTH_NTLM,
                                       CURLAUTH_BASIC};

const char* scheme_name(unsigned long scheme) {
  switch (scheme) {
    case CURLAUTH_NEGOTIATE:
      return "Negotiate";
    case CURLAUTH_DIGEST:
      return "Digest";
    case CURLAUTH_NTLM:
      return "NTLM";
    case CURLAUTH_BASIC:
      return "Basic";
    default:
      return "any";
  }
}

}  // namespace

std::string ProxySchemes::key(const Proxy& proxy) {
  return std::to_string(static_cast<int>(proxy.type)) + " " + proxy.host + ":" +
         std::to_string(proxy.port);
}

unsigned long ProxySchemes::wanted(const Proxy& proxy) const {
  auto const found = schemes_.find(key(proxy));
  return found == schemes_.end() ? CURLAUTH_ANY : found->second;
}

void ProxySchemes::challenged(const Proxy& proxy, unsigned long offered) {
  std::string name = key(proxy);
  for (unsigned long const scheme : preferred) {
    if ((offered & scheme) == 0) continue;
    auto const found = schemes_.find(name);
    if (found != schemes_.end() && found->second == scheme) return;
    VIMO_LOG(2, "%s challenges with %s", proxy, scheme_name(scheme));
    // Proxies come from the settings, a few at most: a full memory starts
    // over rather than choosing which one to forget.
    if (found == schemes_.end() && schemes_.size() >= limits::remembered_proxies) schemes_.clear();
    schemes_[std::move(name)] = scheme;
    return;
  }
  VIMO_LOG(2, "%s challenges with no scheme of ours", proxy);
  schemes_.erase(name);
}

}  // namespace http
