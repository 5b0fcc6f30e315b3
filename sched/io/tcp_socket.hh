#pragma once
// TCP connections as streams for coroutines.
#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "sched/io/socket_stream.hh"

namespace sched {

/// TCPSocket is a TCP connection that coroutines read and write as a stream
/// (see SocketStream). The connecting constructors raise
/// net::ResolutionError, net::TimeoutError or net::Error; the socket made
/// for a failed attempt is closed and released.
///
///     sched::TCPSocket socket("localhost", 8080, sched::duration_seconds(5));
///     socket << "hello" << std::flush;
class TCPSocket : public SocketStream<boost::asio::ip::tcp::socket> {
 public:
  using Endpoint = boost::asio::ip::tcp::endpoint;

  explicit TCPSocket(const Endpoint& endpoint, const OptionalDuration& timeout = {});
  /// Resolves `host` (IPv4 only) and `port`, then connects.
  TCPSocket(const std::string& host, const std::string& port, const OptionalDuration& timeout = {});
  TCPSocket(const std::string& host, std::uint16_t port, const OptionalDuration& timeout = {});
  /// Takes over an already connected socket, e.g. an accepted one.
  TCPSocket(std::unique_ptr<boost::asio::ip::tcp::socket> socket, const Endpoint& peer);
  ~TCPSocket() override;

  void print(std::ostream& out) const override;
};

}  // namespace sched
