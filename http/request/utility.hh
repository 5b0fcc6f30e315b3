#pragma once
// Free functions around HTTP requests: cookies, one-call GET, escaping.
#include <string>
#include <unordered_map>

#include <curl/curl.h>

#include "http/settings/configuration.hh"
#include "vimo/bytes/buffer.hh"

namespace http {

/// The cookies the easy handle's cookie store holds, by name; of several
/// cookies with one name (other domains or paths) the last listed wins.
/// Raises vimo::Exception when libcurl cannot list them.
std::unordered_map<std::string, std::string> cookies(CURL* handle);

/// GETs url with a copy of configuration and returns the whole body.
/// Suspends the calling coroutine; raises the request's errors.
vimo::Buffer get(const std::string& url, const Configuration& configuration);

/// Percent-encodes every byte but ASCII letters, digits and "-._~".
std::string escape(const std::string& text);
/// The text with XML's five special characters written as entities, for
/// element text and attribute values.
std::string xml_escape(const std::string& text);
/// Decodes "%XX" sequences; everything else, '+' included, stays. The
/// result ends at the first decoded zero byte.
std::string unescape(const std::string& text);

}  // namespace http
