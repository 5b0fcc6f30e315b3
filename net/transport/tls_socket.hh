#pragma once
// A stream socket whose bytes travel over TLS on a TCP connection.
#include <memory>
#include <string>

#include "net/limits.hh"
#include "net/transport/tls_context.hh"
#include "sched/io/socket_stream.hh"
#include "sched/io/tls_operation.hh"

namespace net {

/// TlsSocket is a TLS connection over TCP that coroutines read and write
/// as a stream (see sched::SocketStream). It authenticates nobody by
/// itself: connections the system opens are PinnedTlsSocket.
///
/// Destroying it flushes and closes the TLS connection: with
/// `background_shutdown` false it waits for the close exchange (suspends,
/// within `timeout()`, or `close_time` without one), otherwise it returns
/// at once and the exchange finishes on the I/O service, the connection
/// being cut when that limit passes. Failures of the close are logged,
/// never raised.
class TlsSocket : public sched::SocketStream<sched::TlsStream> {
 public:
  using Base = sched::SocketStream<sched::TlsStream>;

  /// Connects to `endpoint` and runs the client handshake, both within
  /// `timeout` (suspends), on a new default context. Raises
  /// net::TimeoutError, net::HandshakeError or the connect's errors; the
  /// connection is then closed without a TLS close exchange.
  explicit TlsSocket(const Endpoint& endpoint, const sched::OptionalDuration& timeout = {});
  /// Resolves `host` and `port` first (net::ResolutionError).
  TlsSocket(const std::string& host, const std::string& port,
            const sched::OptionalDuration& timeout = {});
  /// Adopts a connected TLS stream (e.g. an accepted one) without a
  /// handshake; a null `context` becomes a default one.
  TlsSocket(std::unique_ptr<sched::TlsStream> stream, const Endpoint& peer,
            std::shared_ptr<TlsContext> context, const sched::OptionalDuration& timeout = {});
  /// Flushes and closes (see above; may suspend).
  ~TlsSocket() override;

  /// Runs the client handshake within `timeout()` (suspends).
  void client_handshake();
  /// Runs the server handshake within `timeout` (suspends).
  void server_handshake(const sched::OptionalDuration& timeout);
  /// Keeps `context`, or a new default one for null.
  void use_context(std::shared_ptr<TlsContext> context);

  const std::shared_ptr<TlsContext>& context() const { return context_; }
  const sched::OptionalDuration& timeout() const { return timeout_; }
  void print(std::ostream& out) const override;

  /// Leave the close exchange to the I/O service when destroyed. Users of
  /// PinnedTlsSocket set it right after construction.
  bool background_shutdown = false;
  /// How long a close exchange may take on a socket without a `timeout()`;
  /// then the connection is cut.
  sched::Duration close_time = limits::tls_close_time;

 protected:
  TlsSocket(std::shared_ptr<TlsContext> context, const Endpoint& endpoint,
            const sched::OptionalDuration& timeout);
  /// Cuts the TCP connection at once: no close exchange and no further
  /// bytes with a peer that was refused.
  void refuse();

 private:
  void handshake(sched::TlsStream::handshake_type type, const sched::OptionalDuration& timeout);
  /// How long a close exchange may take: `timeout()`, else a fixed limit.
  sched::Duration close_limit() const;
  void shutdown();
  void shutdown_in_background();

  std::shared_ptr<TlsContext> context_;
  sched::OptionalDuration timeout_;
  bool refused_ = false;
};

}  // namespace net
