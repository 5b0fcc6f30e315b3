#include "server/client/curl_share.hh"

#include <new>

#include "http/errors.hh"
#include "http/request/utility.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("server.CurlShare");

namespace server {

namespace {

/// libcurl's global state, set up once before the first share handle.
void global_setup() {
  struct Global {
    Global() {
      if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) throw std::bad_alloc();
    }
  };
  static const Global global;
}

}  // namespace

CurlShare::CurlShare(const std::string& user_agent)
    : _share(nullptr, [](CURLSH* share) { curl_share_cleanup(share); }), _user_agent(user_agent) {
  global_setup();
  CURLSH* share = curl_share_init();
  if (!share) throw std::bad_alloc();
  this->_share.reset(share);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

CurlShare::~CurlShare() = default;

void CurlShare::apply(http::Request& request) const {
  VIMO_LOG(3, "%s: shared cookies, user agent %s", request, this->_user_agent);
  CURLcode code = curl_easy_setopt(request.handle(), CURLOPT_SHARE, this->_share.get());
  if (code == CURLE_OK)
    code = curl_easy_setopt(request.handle(), CURLOPT_USERAGENT, this->_user_agent.c_str());
  if (code != CURLE_OK) throw http::CurlError(request.url(), curl_easy_strerror(code), code);
}

std::unordered_map<std::string, std::string> CurlShare::cookies() const {
  std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), &curl_easy_cleanup);
  if (!handle) throw vimo::Exception("cannot make a handle to read the cookies");
  if (curl_easy_setopt(handle.get(), CURLOPT_SHARE, this->_share.get()) != CURLE_OK)
    throw vimo::Exception("cannot attach the cookie store");
  return http::cookies(handle.get());
}

vimo::Buffer CurlShare::get(const std::string& url,
                            const http::Request::Configuration& settings) const {
  http::Request request(url, http::GET, settings);
  this->apply(request);
  return request.response();
}

}  // namespace server
