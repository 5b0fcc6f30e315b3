#pragma once
// Byte streams over a socket holder, read and written with time limits.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/streambuf.hpp>

#include "sched/io/basic_socket.hh"
#include "sched/io/stream_operation.hh"
#include "sched/net/limits.hh"
#include "sched/sync/mutex.hh"
#include "vimo/bytes/buffer.hh"

namespace sched {

/// SocketStream is a socket holder that coroutines read and write: bytes
/// that `read_until` received past its delimiter are kept and served first
/// by later reads, and writes of several coroutines are serialised.
/// Reads raise net::TimeoutError when their limit runs out (the cancelled
/// operation has completed by then), net::ConnectionClosed when the
/// connection ended, net::SocketNotOpen for a closed socket; writes raise
/// net::TimeoutError, the socket aborted, when the socket's write limit
/// passes without the peer taking a byte (none by default).
///
///     sched::TCPSocket socket("localhost", 8080, sched::duration_seconds(5));
///     vimo::Buffer line = socket.read_until("\r\n", sched::duration_seconds(5));
template <class S>
class SocketStream : public BasicSocket<S> {
 public:
  using Endpoint = typename BasicSocket<S>::Endpoint;
  using net::Socket::read;
  using net::Socket::read_some;
  static constexpr const char* vimo_log_component = "sched.SocketStream";

  SocketStream(std::unique_ptr<S>&& socket, const Endpoint& endpoint)
      : BasicSocket<S>(std::move(socket), endpoint), receive_buffer_(limits::receive_buffer_max) {}
  SocketStream(std::unique_ptr<S>&& socket, const Endpoint& endpoint,
               const OptionalDuration& timeout)
      : BasicSocket<S>(std::move(socket), endpoint, timeout),
        receive_buffer_(limits::receive_buffer_max) {}
  ~SocketStream() override { flush_quietly(); }

  /// The bytes up to and including the first `delimiter` (suspends).
  vimo::Buffer read_until(const std::string& delimiter, const OptionalDuration& timeout) {
    VIMO_LOG(2, "%s reads until a %s-byte delimiter", *this, delimiter.size());
    // A delimiter already received is served without an operation (and
    // without a pass of the scheduler): a burst of lines arrives in few reads.
    if (receive_buffer_.size() > 0) {
      auto data = receive_buffer_.data();
      auto begin = boost::asio::buffers_begin(data);
      auto end = boost::asio::buffers_end(data);
      auto found = std::search(begin, end, delimiter.begin(), delimiter.end());
      if (found != end && !delimiter.empty()) {
        const std::size_t n = static_cast<std::size_t>(found - begin) + delimiter.size();
        vimo::Buffer line(static_cast<vimo::Buffer::Size>(n));
        boost::asio::buffer_copy(boost::asio::buffer(line.data(), n), data);
        receive_buffer_.consume(n);
        return line;
      }
    }
    try {
      ReadUntilOperation<S> operation(this->socket(), receive_buffer_, delimiter, *this);
      if (!operation.run(timeout)) throw net::TimeoutError();
      return operation.take_result();
    } catch (...) {
      VIMO_LOG(2, "%s: read until failed: %s", *this, vimo::exception_string());
      throw;
    }
  }

  std::size_t read(const vimo::WeakBuffer& dest, const OptionalDuration& timeout) override {
    vimo::WeakBuffer d = dest;
    return _read(d, timeout, false);
  }
  std::size_t read_some(const vimo::WeakBuffer& dest, const OptionalDuration& timeout) override {
    vimo::WeakBuffer d = dest;
    return _read(d, timeout, true);
  }

  /// Reads into `dest`, advancing it past what was consumed; with `some`
  /// returns once anything is there, else when `dest` is full.
  virtual std::size_t _read(vimo::WeakBuffer& dest, const OptionalDuration& timeout, bool some) {
    VIMO_LOG(2, "%s reads %s%s bytes", *this, some ? "up to " : "", dest.size());
    const std::size_t wanted = dest.size();
    try {
      // Once the connection has ended for reading, later reads fail the
      // same way without asking the system again: the I/O library may
      // never report an end of stream twice, and the reader would wait for
      // ever.
      if (ended_) std::rethrow_exception(ended_);
      std::size_t from_buffer = 0;
      if (receive_buffer_.size() > 0 && dest.size() > 0) {
        from_buffer = boost::asio::buffer_copy(boost::asio::buffer(dest.data(), dest.size()),
                                               receive_buffer_.data());
        receive_buffer_.consume(from_buffer);
        VIMO_ASSERT(from_buffer != 0);
        if (from_buffer == dest.size() || some) {
          VIMO_LOG(3, "%s: %s bytes from the receive buffer", *this, from_buffer);
          return from_buffer;
        }
        dest = vimo::WeakBuffer(dest.data() + from_buffer,
                                static_cast<vimo::WeakBuffer::Size>(dest.size() - from_buffer));
      }
      ReadOperation<S> operation(this->socket(), dest, some, *this);
      if (!operation.run(timeout)) {
        VIMO_LOG(2, "%s: read timed out", *this);
        throw net::TimeoutError();
      }
      VIMO_LOG(2, "%s: read %s bytes", *this, operation.transferred());
      return some ? from_buffer + operation.transferred() : wanted;
    } catch (const net::ConnectionClosed&) {
      VIMO_LOG(2, "%s: read failed: %s", *this, vimo::exception_string());
      if (!ended_) ended_ = std::current_exception();
      throw;
    } catch (...) {
      VIMO_LOG(2, "%s: read failed: %s", *this, vimo::exception_string());
      throw;
    }
  }

  /// Writes all of `data`, after the writes of other coroutines that came
  /// first (suspends, within the write limit while the peer takes bytes).
  void write(const vimo::ReadOnlyWeakBuffer& data) override {
    Mutex::Lock lock(write_lock_);
    VIMO_LOG(2, "%s writes %s bytes", *this, data.size());
    const sched::OptionalDuration& limit = this->write_limit();
    if (!limit) {
      WriteOperation<S> operation(this->socket(), data, *this);
      operation.run();
      return;
    }
    // In steps, so that the limit counts from the peer's last taken byte.
    std::size_t done = 0;
    while (done < data.size()) {
      WriteOperation<S> operation(
          this->socket(),
          vimo::ReadOnlyWeakBuffer(data.data() + done,
                                   static_cast<vimo::Buffer::Size>(data.size() - done)),
          *this, true);
      const bool completed = operation.run(limit);
      done += operation.transferred();
      if (completed) continue;
      if (operation.transferred() > 0) continue;
      VIMO_LOG(1, "%s: the peer took nothing for %s, the connection is cut", *this,
               sched::duration_string(*limit));
      this->abort();
      throw net::TimeoutError();
    }
  }

  /// Flushes the stream face unless it failed before; errors are logged
  /// and dropped. For destructors.
  void flush_quietly() {
    VIMO_LOG(2, "%s flushed for destruction", *this);
    try {
      if (!(this->rdstate() & (std::ios::badbit | std::ios::failbit))) this->flush();
    } catch (...) {
      VIMO_ERROR("%s: flushing failed: %s", *this, vimo::exception_string());
    }
  }

  std::size_t buffered() const { return receive_buffer_.size(); }

 protected:
  /// Held by each write, for writes made elsewhere than in `write`.
  Mutex& write_lock() { return write_lock_; }

 private:
  boost::asio::streambuf receive_buffer_;
  Mutex write_lock_;
  std::exception_ptr ended_;  // how the connection ended for reading
};

}  // namespace sched
