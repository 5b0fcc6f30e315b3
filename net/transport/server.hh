#pragma once
// Listening for incoming connections on the scheduler's I/O service.
#include <cstdint>
#include <memory>

#include <boost/asio/ip/tcp.hpp>

#include "sched/net/socket.hh"
#include "vimo/core/printable.hh"

namespace sched {
class Scheduler;
}

namespace net {

/// Server is a listening socket whose accepting coroutine gives the thread
/// up while it waits. One coroutine accepts at a time; coroutines of the
/// building thread's scheduler only.
class Server : public vimo::Printable {
 public:
  using Endpoint = boost::asio::ip::tcp::endpoint;

  Server();
  ~Server() override;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// Listens on `endpoint` (address reuse on, the system's largest
  /// backlog), replacing the previous listening socket. Raises net::Error
  /// with the endpoint and the system's text; the previous one then stays.
  void listen(const Endpoint& endpoint);
  /// The next connection (suspends); caller owns the result.
  std::unique_ptr<Socket> accept();
  /// Where it listens; net::Error when it is not listening.
  Endpoint local_endpoint() const;
  /// The port it listens on (never 0 once listening); net::Error when not.
  std::uint16_t port() const;
  bool listening() const { return acceptor_ != nullptr; }

  void print(std::ostream& out) const override;

 protected:
  /// Accepts one connection on `acceptor()`.
  virtual std::unique_ptr<Socket> _accept() = 0;
  boost::asio::ip::tcp::acceptor& acceptor() { return *acceptor_; }
  sched::Scheduler& scheduler() const { return *scheduler_; }

 private:
  sched::Scheduler* scheduler_;
  std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
};

/// TcpServer accepts plain TCP connections, with TCP no-delay set on each
/// when asked at construction.
///
///     net::TcpServer server(true);
///     server.listen(0);                  // the system picks the port
///     auto peer = server.accept();
class TcpServer : public Server {
 public:
  explicit TcpServer(bool no_delay);
  using Server::listen;
  /// Listens on every IPv4 address at `port` (0: the system chooses).
  void listen(std::uint16_t port);

 protected:
  std::unique_ptr<Socket> _accept() override;

 private:
  bool no_delay_;
};

}  // namespace net
