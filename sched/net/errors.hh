#pragma once
// The network layer's error family. The scheduler's socket operations raise
// most of them, so they are built with the scheduler and the peer layer
// includes them from here.
#include <string>

#include "vimo/core/exception.hh"

namespace net {

/// Error is the base of every network failure: a socket, a connection, a
/// TLS exchange, a resolution or a time limit.
class Error : public vimo::Error {
 public:
  explicit Error(const std::string& message);
};

/// SocketNotOpen reports an operation on a socket that was already closed.
class SocketNotOpen : public Error {
 public:
  SocketNotOpen();
};

/// ConnectionClosed reports a connection that has ended: the peer closed or
/// reset it, the pipe broke, or a cancel cut the operation off.
class ConnectionClosed : public Error {
 public:
  ConnectionClosed();
  explicit ConnectionClosed(const std::string& detail);
};

/// TlsStreamTruncated reports a TLS peer that closed the connection without
/// the TLS close exchange; callers catching ConnectionClosed catch it too.
class TlsStreamTruncated : public ConnectionClosed {
 public:
  TlsStreamTruncated();
};

/// TimeoutError reports an operation that did not finish within its limit.
class TimeoutError : public Error {
 public:
  TimeoutError();
};

/// HandshakeError reports a failed TLS handshake, with the library's text.
class HandshakeError : public Error {
 public:
  explicit HandshakeError(const std::string& text);
};

/// FingerprintError reports a peer certificate other than the pinned one.
class FingerprintError : public Error {
 public:
  explicit FingerprintError(const std::string& detail);
};

/// ResolutionError reports a host name that could not be resolved.
class ResolutionError : public Error {
 public:
  ResolutionError(const std::string& host, const std::string& reason);
  const std::string& host() const { return host_; }

 private:
  std::string host_;
};

}  // namespace net
