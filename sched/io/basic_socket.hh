#pragma once
// The owner of one socket of the I/O library on the scheduler.
#include <memory>
#include <ostream>
#include <system_error>

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>

#include "sched/io/socket_operation.hh"
#include "sched/net/errors.hh"
#include "sched/net/socket.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"
#include "vimo/core/printable.hh"

namespace sched {

/// A new TCP socket on `io_service`, not yet open. Destroying the pointer
/// closes the socket and releases it.
std::unique_ptr<boost::asio::ip::tcp::socket> make_socket(boost::asio::io_context& io_service);

/// BasicSocket owns one socket stream S of the I/O library (a TCP socket,
/// or a TLS stream whose socket-level actions act on its TCP layer) and
/// its peer endpoint, and offers connect with a time limit, orderly close
/// and abort. Reading and writing come with SocketStream.
///
/// Coroutines of the scheduler's thread only; `abort` may be called while
/// another coroutine waits in an operation on the socket, which then fails.
template <class S>
class BasicSocket : public net::Socket, public vimo::Printable {
 public:
  using Layer = typename S::lowest_layer_type;
  using Endpoint = typename Layer::endpoint_type;
  static constexpr const char* vimo_log_component = "sched.BasicSocket";

  /// Takes `socket` (left null) and the peer endpoint; connects nothing.
  BasicSocket(std::unique_ptr<S>&& socket, const Endpoint& endpoint)
      : socket_(std::move(socket)), endpoint_(endpoint) {}
  /// The same, then connects to `endpoint` within `timeout`: raises
  /// net::TimeoutError when it runs out, net::Error when the connect fails.
  BasicSocket(std::unique_ptr<S>&& socket, const Endpoint& endpoint,
              const OptionalDuration& timeout)
      : BasicSocket(std::move(socket), endpoint) {
    connect(endpoint, timeout);
  }
  ~BasicSocket() override {
    try {
      close();
    } catch (...) {
    }
  }

  S& socket() { return *socket_; }
  /// Hands the socket stream over to the caller, who owns it from now on
  /// (for a close that outlives this holder); the holder then closes
  /// nothing and must not be used for I/O any more.
  std::unique_ptr<S> release_stream() { return std::move(socket_); }
  Layer& layer() { return socket_->lowest_layer(); }
  const Layer& layer() const { return socket_->lowest_layer(); }

  net::Socket::Endpoint peer() const override { return {endpoint_.address(), endpoint_.port()}; }
  net::Socket::Endpoint local_endpoint() const override {
    if (!layer().is_open()) throw boost::system::system_error(boost::asio::error::bad_descriptor);
    auto local = layer().local_endpoint();
    return {local.address(), local.port()};
  }
  void print(std::ostream& out) const override { out << "socket(" << endpoint_ << ")"; }

  /// Connects to `endpoint` within `timeout` (suspends); the cancelled
  /// connect has completed when net::TimeoutError is raised.
  void connect(const Endpoint& endpoint, const OptionalDuration& timeout) {
    VIMO_LOG(2, "%s connects to %s", *this, endpoint);
    try {
      ConnectOperation<S> operation(*socket_, endpoint);
      if (!operation.run(timeout)) throw net::TimeoutError();
    } catch (...) {
      VIMO_LOG(2, "%s: connecting to %s failed: %s", *this, endpoint, vimo::exception_string());
      throw;
    }
  }

  /// Shuts both directions down and closes. Closing twice, or a socket that
  /// never connected, is no error; another shutdown failure raises
  /// net::Error and leaves the socket open.
  void close() {
    VIMO_LOG(2, "%s closes", *this);
    if (!socket_) return;
    namespace e = boost::asio::error;
    boost::system::error_code error;
    if (layer().is_open())
      layer().shutdown(Layer::shutdown_both, error);
    else
      error = e::bad_descriptor;
    if (error && error != e::not_connected && error != e::bad_descriptor && error != e::shut_down) {
      VIMO_LOG(2, "%s: shutdown failed: %s", *this, error.message());
      throw net::Error(error.message());
    }
    close_socket();
  }

  /// Cancels every pending operation on the socket, which fail with
  /// net::ConnectionClosed, and closes it without shutdown.
  void abort() override {
    VIMO_LOG(2, "%s aborted", *this);
    if (!socket_) return;
    try {
      layer().cancel();
    } catch (const boost::system::system_error& error) {
      if (error.code() != boost::asio::error::bad_descriptor) throw;
    }
    close_socket();
  }

 private:
  void close_socket() {
    boost::system::error_code error;
    layer().close(error);
    if (error) throw boost::system::system_error(error, "close");
  }

  std::unique_ptr<S> socket_;
  Endpoint endpoint_;
};

}  // namespace sched
