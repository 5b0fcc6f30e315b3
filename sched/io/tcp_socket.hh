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

  /// Writes from a pool thread through a descriptor of its own for the
  /// connection, in steps that end when the connection is shut: closing
  /// or aborting the socket (which shuts it first when a pool write runs)
  /// ends the job at once. Not on a coroutine, it writes as `write`.
  bool write_from_pool(const vimo::ReadOnlyWeakBuffer& head, const vimo::ReadOnlyWeakBuffer& body,
                       std::shared_ptr<const void> keeper) override;
  void abort() override;

  void print(std::ostream& out) const override;

 private:
  int pool_writes_ = 0;  // pool writes in progress
};

}  // namespace sched
