/*
 * Builds UDP sockets on `SocketStream` from a new stream on the scheduler's I/O service or from
 * one the caller hands over, and makes bound streams for such callers.
 */
#include "sched/io/udp_socket.hh"

#include <ostream>

#include "sched/core/scheduler.hh"
#include "vimo/core/format.hh"

namespace sched {

UDPSocket::UDPSocket(const Endpoint& peer, const OptionalDuration& timeout)
    : SocketStream(std::make_unique<UdpStream>(scheduler().io_service()), peer, timeout) {}

UDPSocket::UDPSocket(std::unique_ptr<UdpStream> socket, const Endpoint& peer)
    : SocketStream(std::move(socket), peer) {}

UDPSocket::~UDPSocket() = default;

void UDPSocket::print(std::ostream& out) const {
  vimo::format_to_stream(out, "UDPSocket(%s)", peer());
}

std::unique_ptr<UdpStream> make_udp_stream(boost::asio::io_context& io_service,
                                           const boost::asio::ip::udp::endpoint& local) {
  auto stream = std::make_unique<UdpStream>(io_service);
  // `bind` needs an open socket of the address's own family, so an IPv6 `local` opens an IPv6
  // socket. If either call throws, `stream` frees the socket.
  stream->lowest_layer().open(local.protocol());
  stream->lowest_layer().bind(local);
  return stream;
}

// The scheduler's UDP stream, built once here.
template class BasicSocket<UdpStream>;
template class SocketStream<UdpStream>;

}  // namespace sched
