/*
 * Words the transfer errors: each class turns its own facts, such as a limit or a duration, into a
 * text and hands it to CurlError, which joins it with the URL into the final message.
 */
#include "http/errors.hh"

#include <curl/curl.h>

#include "vimo/core/format.hh"

namespace http {

namespace {
constexpr char message_format[] = "HTTP request to %s failed: %s";
constexpr char resolve_text[] = "host name unknown.";
constexpr char timeout_format[] = "timed out after %s";
constexpr char too_large_format[] = "response larger than %s bytes";
constexpr char proxy_wants_credentials[] = "the proxy asks for a user name and password";
constexpr char proxy_refused_credentials[] = "the proxy refused the user name and password";
}  // namespace

// The parts are kept beside the joined message. For a context text in place of a URL, "libcurl
// option" gives "HTTP request to libcurl option failed: ...".
CurlError::CurlError(const std::string& url, const std::string& error, int code)
    : vimo::Error(vimo::format_string(message_format, url, error)),
      url_(url),
      error_(error),
      code_(code) {}

// No code is passed on, so code() is 0 here; handlers tell this error by its class.
EmptyReplyError::EmptyReplyError(const std::string& url)
    : CurlError(url, curl_easy_strerror(CURLE_GOT_NOTHING)) {}

ResolveError::ResolveError(const std::string& url) : CurlError(url, resolve_text) {}

TimeoutError::TimeoutError(const std::string& url, sched::Duration timeout)
    : CurlError(url, vimo::format_string(timeout_format, sched::duration_string(timeout))),
      timeout_(timeout) {}

TooLargeError::TooLargeError(const std::string& url, std::size_t limit)
    : CurlError(url, vimo::format_string(too_large_format, limit)), limit_(limit) {}

ProxyAuthError::ProxyAuthError(const std::string& url, bool credentials_given)
    : CurlError(url, credentials_given ? proxy_refused_credentials : proxy_wants_credentials),
      credentials_given_(credentials_given) {}

}  // namespace http
