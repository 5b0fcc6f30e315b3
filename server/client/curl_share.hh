#pragma once
// Transfer settings shared by every request of one server client.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include <curl/curl.h>

#include "http/request/request.hh"
#include "vimo/bytes/buffer.hh"

namespace server {

/// CurlShare holds the libcurl share handle that keeps one cookie store for
/// all requests of a client, and the user agent they send. Engine thread
/// only: no lock functions are installed on the share.
class CurlShare {
 public:
  /// Raises std::bad_alloc when libcurl cannot make a share handle.
  explicit CurlShare(const std::string& user_agent);
  CurlShare(const CurlShare&) = delete;
  CurlShare& operator=(const CurlShare&) = delete;
  ~CurlShare();

  /// Puts `request` on the shared cookie store and sets the user agent.
  /// Raises http::CurlError when libcurl refuses either.
  void apply(http::Request& request) const;
  /// The cookies of the store, by name. Raises vimo::Exception when
  /// libcurl cannot list them.
  std::unordered_map<std::string, std::string> cookies() const;
  /// GETs `url` with `settings` and this share; the whole answer, whatever
  /// its status. Suspends.
  vimo::Buffer get(const std::string& url, const http::Request::Configuration& settings) const;

  const std::string& user_agent() const { return this->_user_agent; }

 private:
  std::unique_ptr<CURLSH, std::function<void(CURLSH*)>> _share;
  std::string _user_agent;
};

}  // namespace server
