#pragma once
// The errors of HTTP transfers.
#include <cstddef>
#include <string>

#include "sched/duration.hh"
#include "vimo/exception.hh"

namespace http {

/// CurlError is the failure of an HTTP transfer or of libcurl itself: it
/// names the URL concerned (or a context text) and the error text.
class CurlError : public vimo::Exception {
 public:
  CurlError(const std::string& url, const std::string& error);

  const std::string& url() const { return this->_url; }
  const std::string& error() const { return this->_error; }

 private:
  std::string _url;
  std::string _error;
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

/// The name some callers know the resolution failure by.
using ResolutionError = ResolveError;

/// TimeoutError is a transfer aborted by one of its time limits, the one it
/// carries.
class TimeoutError : public CurlError {
 public:
  TimeoutError(const std::string& url, sched::Duration timeout);

  sched::Duration timeout() const { return this->_timeout; }

 private:
  sched::Duration _timeout;
};

/// TooLargeError is a response that would keep more bytes in memory than the
/// request allows.
class TooLargeError : public CurlError {
 public:
  TooLargeError(const std::string& url, std::size_t limit);

  std::size_t limit() const { return this->_limit; }

 private:
  std::size_t _limit;
};

}  // namespace http
