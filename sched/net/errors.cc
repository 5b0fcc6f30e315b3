/*
 * Builds the message of each network exception from the constants below. Plain texts go up as they
 * are, those with `%s` pass through `vimo::format_string` first, and each constructor hands its
 * text to its direct base until it reaches `vimo::Error`.
 */
#include "sched/net/errors.hh"

#include "vimo/core/format.hh"

namespace net {
namespace {
constexpr const char* socket_not_open = "socket is not open";
constexpr const char* connection_closed = "connection closed";
constexpr const char* connection_closed_detail = "connection closed: %s";
constexpr const char* tls_truncated = "TLS peer closed without close notify";
constexpr const char* timeout = "network operation timed out";
constexpr const char* handshake_failed = "TLS handshake failed: %s";
constexpr const char* fingerprint_mismatch = "peer certificate rejected: %s";
constexpr const char* resolution_failed = "cannot resolve %s: %s";
}  // namespace

Error::Error(const std::string& message) : vimo::Error(message) {}

SocketNotOpen::SocketNotOpen() : Error(socket_not_open) {}

ConnectionClosed::ConnectionClosed() : Error(connection_closed) {}

ConnectionClosed::ConnectionClosed(const std::string& detail)
    : Error(vimo::format_string(connection_closed_detail, detail)) {}

// The text goes in as the detail of `ConnectionClosed`, so the full message reads "connection
// closed: TLS peer closed without close notify".
TlsStreamTruncated::TlsStreamTruncated() : ConnectionClosed(tls_truncated) {}

TimeoutError::TimeoutError() : Error(timeout) {}

HandshakeError::HandshakeError(const std::string& text)
    : Error(vimo::format_string(handshake_failed, text)) {}

FingerprintError::FingerprintError(const std::string& detail)
    : Error(vimo::format_string(fingerprint_mismatch, detail)) {}

// The host is also kept by itself, so a handler can read it without parsing the message.
ResolutionError::ResolutionError(const std::string& host, const std::string& reason)
    : Error(vimo::format_string(resolution_failed, host, reason)), host_(host) {}

}  // namespace net
