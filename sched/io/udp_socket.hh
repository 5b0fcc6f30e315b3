#pragma once
// Connected UDP sockets as streams for coroutines.
#include <memory>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "sched/io/socket_stream.hh"

namespace sched {

/// UdpStream gives a UDP socket the stream face of the I/O library: a read
/// receives one datagram from the connected peer, a write sends one.
class UdpStream {
 public:
  using lowest_layer_type = boost::asio::ip::udp::socket;
  using executor_type = lowest_layer_type::executor_type;

  explicit UdpStream(boost::asio::io_context& io_service) : socket_(io_service) {}

  executor_type get_executor() { return socket_.get_executor(); }
  lowest_layer_type& lowest_layer() { return socket_; }
  const lowest_layer_type& lowest_layer() const { return socket_; }

  /// Receives one datagram into `buffers`; a longer one loses its tail.
  template <class Buffers, class Handler>
  auto async_read_some(const Buffers& buffers, Handler&& handler) {
    return socket_.async_receive(buffers, std::forward<Handler>(handler));
  }
  /// Sends `buffers` as one datagram.
  template <class Buffers, class Handler>
  auto async_write_some(const Buffers& buffers, Handler&& handler) {
    return socket_.async_send(buffers, std::forward<Handler>(handler));
  }

 private:
  lowest_layer_type socket_;
};

/// UDPSocket is a UDP socket connected to one peer that coroutines read and
/// write as a stream (see SocketStream): every write is sent as datagrams,
/// every read takes what datagrams bring. Its endpoints are given as TCP
/// endpoints of the same address and port, like those of the other socket
/// streams.
///
///     sched::UDPSocket socket(peer_endpoint, sched::duration_seconds(5));
///     socket.write(vimo::ReadOnlyWeakBuffer("ping", 4));
class UDPSocket : public SocketStream<UdpStream> {
 public:
  using Endpoint = boost::asio::ip::udp::endpoint;

  /// Opens a new socket and connects it to `peer` (no suspension beyond the
  /// connect, which for UDP sends nothing).
  explicit UDPSocket(const Endpoint& peer, const OptionalDuration& timeout = {});
  /// Takes over `socket` as it is (connected to `peer` by the caller, or
  /// to be connected with `connect`).
  UDPSocket(std::unique_ptr<UdpStream> socket, const Endpoint& peer);
  ~UDPSocket() override;

  void print(std::ostream& out) const override;
};

/// A new UDP stream on `io_service`, open and bound to `local` (port 0:
/// any free port). Raises boost::system::system_error when that fails.
std::unique_ptr<UdpStream> make_udp_stream(boost::asio::io_context& io_service,
                                           const boost::asio::ip::udp::endpoint& local);

}  // namespace sched
