/*
 * Holds a listening TCP socket and turns incoming connections into stream sockets for coroutines.
 * `Server` owns the acceptor and replaces it in `listen`, while the derived class supplies
 * `_accept`, which waits on that acceptor. `listen` has to succeed before `accept` or `port` can
 * be used. The scheduler is fixed at construction, and its I/O service carries both the acceptor
 * and the accepted sockets.
 */
#include "net/transport/server.hh"

#include <ostream>

#include <boost/system/system_error.hpp>

#include "sched/core/scheduler.hh"
#include "sched/io/accept_operation.hh"
#include "sched/io/tcp_socket.hh"
#include "sched/net/errors.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("net.Server");

namespace net {
namespace {
constexpr const char* listen_failed = "cannot listen on %s: %s";
constexpr const char* not_listening = "server is not listening";
}  // namespace

Server::Server() : scheduler_(&sched::scheduler()) {}

Server::~Server() {
  if (!acceptor_) return;
  // The overloads taking an error code do not throw, so a failing cancel or close cannot leave the
  // destructor.
  boost::system::error_code ignored;
  acceptor_->cancel(ignored);
  acceptor_->close(ignored);
}

void Server::listen(const Endpoint& endpoint) {
  VIMO_LOG(2, "%s: listen on %s", *this, endpoint);
  // The new acceptor stays local until every step has succeeded, so a throw leaves `acceptor_`
  // untouched. Address reuse is set before `bind` because it affects only a later bind.
  auto acceptor = std::make_unique<boost::asio::ip::tcp::acceptor>(scheduler_->io_service());
  boost::system::error_code error;
  acceptor->open(endpoint.protocol(), error);
  if (!error) acceptor->set_option(boost::asio::socket_base::reuse_address(true), error);
  if (!error) acceptor->bind(endpoint, error);
  if (!error) acceptor->listen(boost::asio::socket_base::max_listen_connections, error);
  if (error) {
    VIMO_LOG(2, "%s: listening on %s failed: %s", *this, endpoint, error.message());
    throw Error(vimo::format_string(listen_failed, endpoint, error.message()));
  }
  if (acceptor_) {
    boost::system::error_code ignored;
    acceptor_->close(ignored);
  }
  acceptor_ = std::move(acceptor);
}

std::unique_ptr<Socket> Server::accept() { return _accept(); }

Server::Endpoint Server::local_endpoint() const {
  if (!acceptor_) throw Error(not_listening);
  return acceptor_->local_endpoint();
}

std::uint16_t Server::port() const { return local_endpoint().port(); }

void Server::print(std::ostream& out) const {
  out << "Server";
  if (acceptor_) {
    // Log lines print the server before it listens too, so a missing or failing address is left
    // out instead of raised.
    boost::system::error_code error;
    const Endpoint local = acceptor_->local_endpoint(error);
    if (!error) out << "(" << local << ")";
  }
}

TcpServer::TcpServer(bool no_delay) : no_delay_(no_delay) {}

void TcpServer::listen(std::uint16_t port) {
  // Reaches the endpoint overload only because the class has `using Server::listen`; this overload
  // would otherwise hide it.
  listen(Endpoint(boost::asio::ip::address_v4::any(), port));
}

std::unique_ptr<Socket> TcpServer::_accept() {
  auto socket = sched::make_socket(scheduler().io_service());
  Endpoint peer;
  VIMO_LOG_SCOPE(2, "%s: accept", *this);
  // Checked before `acceptor()` is called, which dereferences the pointer without a test.
  VIMO_ASSERT_MSG(listening(), "%s: accept before listen", *this);
  sched::AcceptOperation operation(acceptor(), peer, *socket);
  operation.run();
  if (no_delay_) socket->set_option(boost::asio::ip::tcp::no_delay(true));
  auto result = std::make_unique<sched::TCPSocket>(std::move(socket), peer);
  VIMO_LOG(2, "%s: accepted %s", *this, *result);
  return result;
}

}  // namespace net
