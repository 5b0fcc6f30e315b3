/*
 * Picks the concrete socket class for a kind and passes the endpoint and timeout straight to its
 * constructor.
 */
#include "net/transport/make_socket.hh"

#include "sched/io/tcp_socket.hh"
#include "vimo/core/assert.hh"

namespace net {

std::unique_ptr<Socket> make_socket(SocketKind kind, const std::string& host, std::uint16_t port,
                                    const sched::OptionalDuration& timeout) {
  switch (kind) {
    case SocketKind::tcp:
      return std::make_unique<sched::TCPSocket>(host, port, timeout);
  }
  // Reached only when `kind` holds a value outside the enumeration.
  vimo::unreachable();
}

}  // namespace net
