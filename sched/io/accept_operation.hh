#pragma once
// sched/io/: sockets, name resolution, TCP, TLS and UDP streams for coroutines.
// Accepting one incoming TCP connection.
#include <memory>

#include <boost/asio/ip/tcp.hpp>

#include "sched/core/operation.hh"

namespace sched {

/// AcceptOperation accepts one connection on a listening acceptor into the
/// caller's socket, and fills the caller's endpoint with the peer address.
/// A failed accept raises net::Error from `run`. An abort (a time-out, the
/// termination of the waiting coroutine, or another coroutine's `abort`)
/// cancels the accept and waits for the cancelled completion, so the
/// completion never finds the operation or the caller's objects gone; it
/// records nothing, and `aborted` tells the caller that no connection came.
///
///     boost::asio::ip::tcp::socket peer(scheduler.io_service());
///     boost::asio::ip::tcp::endpoint from;
///     sched::AcceptOperation accept(acceptor, from, peer);
///     accept.run();
class AcceptOperation : public Operation {
 public:
  using Acceptor = boost::asio::ip::tcp::acceptor;
  using Endpoint = boost::asio::ip::tcp::endpoint;
  using Socket = boost::asio::ip::tcp::socket;

  AcceptOperation(Acceptor& acceptor, Endpoint& peer_endpoint, Socket& peer);
  ~AcceptOperation() override;

  bool aborted() const { return aborted_; }
  void print(std::ostream& out) const override;

 protected:
  void _start() override;
  /// Cancels the accept (a failing cancel raises the library's error) and
  /// waits for its completion.
  void _abort() override;

 private:
  void on_accepted(const boost::system::error_code& error);

  Acceptor* acceptor_;
  Endpoint* peer_endpoint_;
  Socket* peer_;
  bool aborted_ = false;
  std::shared_ptr<char> alive_;
};

}  // namespace sched
