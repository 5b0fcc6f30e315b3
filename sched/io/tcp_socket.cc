#include "sched/io/tcp_socket.hh"

#include <ostream>

#include "sched/core/scheduler.hh"
#include "sched/io/resolve.hh"

namespace sched {

std::unique_ptr<boost::asio::ip::tcp::socket> make_socket(boost::asio::io_context& io_service) {
  return std::make_unique<boost::asio::ip::tcp::socket>(io_service);
}

TCPSocket::TCPSocket(const Endpoint& endpoint, const OptionalDuration& timeout)
    : SocketStream(make_socket(scheduler().io_service()), endpoint, timeout) {}

TCPSocket::TCPSocket(const std::string& host, const std::string& port,
                     const OptionalDuration& timeout)
    : TCPSocket(resolve_tcp(host, port, true), timeout) {}

TCPSocket::TCPSocket(const std::string& host, std::uint16_t port, const OptionalDuration& timeout)
    : TCPSocket(host, std::to_string(port), timeout) {}

TCPSocket::TCPSocket(std::unique_ptr<boost::asio::ip::tcp::socket> socket, const Endpoint& peer)
    : SocketStream(std::move(socket), peer) {}

TCPSocket::~TCPSocket() = default;

void TCPSocket::print(std::ostream& out) const { out << "TCPSocket(" << peer() << ")"; }

// The scheduler's TCP stream, built once here.
template class SocketStream<boost::asio::ip::tcp::socket>;

}  // namespace sched
