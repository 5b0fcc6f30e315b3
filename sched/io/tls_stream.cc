// The TLS instance of the socket stream, built once for the TLS sockets of
// the peer layer.
#include "sched/io/socket_stream.hh"
#include "sched/io/tls_operation.hh"

namespace sched {
template class BasicSocket<TlsStream>;
template class SocketStream<TlsStream>;
}  // namespace sched
