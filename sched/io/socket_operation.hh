#pragma once
// Asynchronous socket operations: one piece of socket I/O that a coroutine
// starts and waits for, with an optional time limit.
#include <exception>
#include <memory>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/error_code.hpp>

#include "sched/core/operation.hh"
#include "sched/core/wait.hh"
#include "vimo/core/log.hh"

namespace sched {

/// The exception a failed completion of any socket operation records:
/// net::Error with the library's message.
std::exception_ptr socket_failure(const boost::system::error_code& error);
/// The exception a failed read, write or TLS shutdown records: the errors
/// that end a connection become net::ConnectionClosed (net::TlsStreamTruncated
/// for a TLS peer that left without closing), a closed socket
/// net::SocketNotOpen, anything else falls back to `socket_failure`.
std::exception_ptr stream_failure(const boost::system::error_code& error);

namespace detail {
/// Waits until `operation` has completed, also when the wait is broken off
/// (termination, an exception raised into the coroutine): the completion
/// refers to the operation and to the caller's buffers, so neither may go
/// first. The interruption is rethrown afterwards.
void await_completion(Operation& operation);
}  // namespace detail

/// SocketOperation is the base of the operations on one socket stream S
/// (a TCP or UDP socket, or a TLS stream over TCP): its completion records
/// a failure into the operation, for the waiting coroutine to rethrow, and
/// a time-out cancels what is pending on the socket and waits for the
/// cancelled completion before `run` returns.
///
///     ReadOperation<tcp::socket> op(socket, stream, dest, true);
///     if (!op.run(timeout)) throw net::TimeoutError();
///
/// Cancelling is per socket: an abort also cancels the other operations
/// pending on it, which then fail as their `record_error` says.
/// Scheduler thread only.
template <class S>
class SocketOperation : public Operation {
 public:
  using Layer = typename S::lowest_layer_type;
  static constexpr const char* vimo_log_component = "sched.SocketOperation";

  explicit SocketOperation(S& stream)
      : stream_(&stream), socket_(&stream.lowest_layer()), alive_(std::make_shared<char>()) {}
  ~SocketOperation() override = default;

  S& stream() const { return *stream_; }
  Layer& socket() const { return *socket_; }
  bool aborted() const { return aborted_; }
  /// Whether the operation was aborted before it completed.
  bool canceled() const { return aborted_; }

  /// The completion of every asynchronous call of the operation.
  void on_complete(const boost::system::error_code& error) {
    if (aborted_) {
      VIMO_LOG(2, "%s: completion after abort", *this);
    } else if (error) {
      VIMO_LOG(2, "%s failed: %s", *this, error.message());
      record_error(error);
    } else {
      VIMO_LOG(2, "%s succeeded", *this);
    }
    done();
  }

 protected:
  /// Wraps `handler` so that a completion arriving after the operation is
  /// gone touches nothing.
  template <class H>
  auto guarded(H handler) {
    return [alive = std::weak_ptr<char>(alive_), handler](auto&&... args) mutable {
      if (!alive.expired()) handler(std::forward<decltype(args)>(args)...);
    };
  }
  auto completion() {
    return guarded([this](const boost::system::error_code& error) { on_complete(error); });
  }

  void _abort() override {
    VIMO_LOG(2, "%s aborted", *this);
    aborted_ = true;
    boost::system::error_code ignored;
    socket_->cancel(ignored);
    detail::await_completion(*this);
  }

  virtual void record_error(const boost::system::error_code& error) {
    raise(socket_failure(error));
  }

 private:
  S* stream_;
  Layer* socket_;
  bool aborted_ = false;
  std::shared_ptr<char> alive_;
};

/// StreamOperation is a socket operation that moves bytes over a connected
/// stream: errors that end the connection are recorded as such.
template <class S>
class StreamOperation : public SocketOperation<S> {
 public:
  using SocketOperation<S>::SocketOperation;

 protected:
  void record_error(const boost::system::error_code& error) override {
    this->raise(stream_failure(error));
  }
};

/// ConnectOperation opens the socket when needed and connects it to one
/// endpoint.
template <class S>
class ConnectOperation : public SocketOperation<S> {
 public:
  using Endpoint = typename S::lowest_layer_type::endpoint_type;

  ConnectOperation(S& stream, const Endpoint& endpoint)
      : SocketOperation<S>(stream), endpoint_(endpoint) {}

  void print(std::ostream& out) const override { out << "connecting to " << endpoint_; }

 protected:
  void _start() override {
    auto& socket = this->socket();
    if (!socket.is_open()) {
      boost::system::error_code error;
      socket.open(endpoint_.protocol(), error);
      if (error) {
        // Reported through the completion like any other failure.
        boost::asio::post(socket.get_executor(),
                          this->guarded([this, error] { this->on_complete(error); }));
        return;
      }
    }
    socket.async_connect(endpoint_, this->completion());
  }

 private:
  Endpoint endpoint_;
};

}  // namespace sched
