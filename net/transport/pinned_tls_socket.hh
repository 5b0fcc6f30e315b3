#pragma once
// A TLS connection accepted only when the peer's certificate is the one
// expected.
#include <string>
#include <vector>

#include "net/transport/tls_socket.hh"

namespace net {

/// PinnedTlsSocket is a client TlsSocket that, as the last step of its
/// construction, checks that the SHA-1 fingerprint of the certificate the
/// peer presented equals the expected bytes exactly. A peer that fails the
/// check is cut off at once (no close exchange, nothing sent or read) and
/// the constructor raises net::FingerprintError.
///
///     net::PinnedTlsSocket relay(host, port, fingerprint);
///     relay.background_shutdown = true;
class PinnedTlsSocket : public TlsSocket {
 public:
  using Fingerprint = std::vector<unsigned char>;

  PinnedTlsSocket(const Endpoint& endpoint, const Fingerprint& fingerprint,
                  const sched::OptionalDuration& timeout = {});
  /// Resolves `host` and `port` first (net::ResolutionError).
  PinnedTlsSocket(const std::string& host, const std::string& port, const Fingerprint& fingerprint,
                  const sched::OptionalDuration& timeout = {});
  ~PinnedTlsSocket() override;

  /// Returns when the peer's certificate matches; raises
  /// net::FingerprintError otherwise (no certificate, other length, other
  /// bytes). Does not suspend.
  void check_peer_fingerprint();

  const Fingerprint& fingerprint() const { return fingerprint_; }

 private:
  Fingerprint fingerprint_;
};

}  // namespace net
