#pragma once
// The errors of HTTP transfers.
#include <cstddef>
#include <string>

#include "sched/duration.hh"
#include "vimo/core/exception.hh"

namespace http {

/// CurlError is the failure of an HTTP transfer or of libcurl itself, and the
/// base of the HTTP client's errors: it names the URL concerned (or a
/// context text) and the error text.
class CurlError : public vimo::Error {
 public:
  /// `code` is libcurl's code of the failure (a CURLcode), 0 where there is none.
  CurlError(const std::string& url, const std::string& error, int code = 0);

  const std::string& url() const { return url_; }
  const std::string& error() const { return error_; }
  int code() const { return code_; }

 private:
  std::string url_;
  std::string error_;
  int code_;
};

/// EmptyReplyError is a transfer that the server closed without any reply.
class EmptyReplyError : public CurlError {
 public:
  explicit EmptyReplyError(const std::string& url);
};

/// ResolveError is a transfer whose host name could not be resolved.
class ResolveError : public CurlError {
 public:
  explicit ResolveError(const std::string& url);
};

/// TimeoutError is a transfer aborted by one of its time limits, the one it
/// carries.
class TimeoutError : public CurlError {
 public:
  TimeoutError(const std::string& url, sched::Duration timeout);

  sched::Duration timeout() const { return timeout_; }

 private:
  sched::Duration timeout_;
};

/// TooLargeError is a response that would keep more bytes in memory than the
/// request allows.
class TooLargeError : public CurlError {
 public:
  TooLargeError(const std::string& url, std::size_t limit);

  std::size_t limit() const { return limit_; }

 private:
  std::size_t limit_;
};

/// ProxyAuthError is a request the proxy turned away for want of valid
/// credentials (its final answer was 407): without a user name and password
/// when none were given, for wrong ones otherwise. Trying again with the
/// same settings cannot succeed.
class ProxyAuthError : public CurlError {
 public:
  ProxyAuthError(const std::string& url, bool credentials_given);

  bool credentials_given() const { return credentials_given_; }

 private:
  bool credentials_given_;
};

}  // namespace http
