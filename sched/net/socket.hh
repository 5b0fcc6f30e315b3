#pragma once
// The stream base of every connected socket of the network layer.
#include <cstddef>
#include <memory>

#include <boost/asio/ip/tcp.hpp>

#include "sched/duration.hh"
#include "vimo/bytes/buffer.hh"
#include "vimo/bytes/stream.hh"

namespace net {

class Socket;

/// SocketStreamBuffer moves a socket's stream face through its owner's
/// byte operations: refills call `read_some` within `read_timeout` (none
/// by default), flushes call `write`. Once stopped it reports end of input
/// and drops output. Reads and writes of an area or more go between the
/// caller's memory and the socket directly, without passing the areas.
class SocketStreamBuffer : public vimo::DynamicStreamBuffer {
 public:
  explicit SocketStreamBuffer(Socket* owner);
  bool stopped = false;
  sched::OptionalDuration read_timeout;

 protected:
  Size read_some(void* data, Size capacity) override;
  void write_some(const void* data, Size size) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  std::streamsize xsgetn(char* data, std::streamsize size) override;

 private:
  Socket* owner_;
};

/// Socket is a connected socket that is also a standard byte stream: the
/// virtual byte operations (with optional time limits) are implemented by
/// the concrete sockets on the scheduler's I/O service, and the stream's
/// 64 KiB areas go through them. Errors are the classes of errors.hh,
/// through both faces. Coroutines of the scheduler's thread only.
class Socket : public vimo::IOStream {
 public:
  using Endpoint = boost::asio::ip::tcp::endpoint;

  /// Concrete sockets flush their stream before they close; by now the
  /// stream face writes nothing more.
  ~Socket() override;

  /// The remote endpoint of the connection.
  virtual Endpoint peer() const = 0;
  /// The local endpoint, asked from the system.
  virtual Endpoint local_endpoint() const = 0;
  /// Cancels what is pending and closes; pending operations fail.
  virtual void abort() = 0;
  /// Writes all of `data` (suspends).
  virtual void write(const vimo::ReadOnlyWeakBuffer& data) = 0;
  /// Writes all of `head`, then all of `body`, from a pool thread of the
  /// scheduler (suspends): for large writes, whose copies into the system
  /// then leave the scheduler's thread free. What the stream face holds
  /// goes first. `keeper` owns `body`'s bytes and goes with the pool's
  /// job, which a terminated caller leaves running to its next step; the
  /// connection is then shut for writing (a write cut in the middle has
  /// spoilt what follows anyway). Returns false, having written nothing,
  /// when this socket cannot (the default; a TLS socket): write then.
  /// Raises as `write`.
  virtual bool write_from_pool(const vimo::ReadOnlyWeakBuffer& head,
                               const vimo::ReadOnlyWeakBuffer& body,
                               std::shared_ptr<const void> keeper);
  /// Fills all of `dest` (suspends); net::TimeoutError after `timeout`.
  virtual std::size_t read(const vimo::WeakBuffer& dest,
                           const sched::OptionalDuration& timeout) = 0;
  /// Reads at least one byte into `dest` (suspends) and returns the count.
  virtual std::size_t read_some(const vimo::WeakBuffer& dest,
                                const sched::OptionalDuration& timeout) = 0;

  /// A new buffer of exactly `size` bytes read from the socket.
  vimo::Buffer read(vimo::Buffer::Size size, const sched::OptionalDuration& timeout);
  /// A new buffer of what one read of at most `size` bytes brought.
  vimo::Buffer read_some(vimo::Buffer::Size size, const sched::OptionalDuration& timeout);
  /// From now on the stream face sees end of input and writes nothing; the
  /// direct operations still work.
  void stop_stream();
  /// How long a refill of the stream face may wait for its first byte
  /// (net::TimeoutError then); none means no limit, the default.
  void stream_read_timeout(const sched::OptionalDuration& timeout);
  const sched::OptionalDuration& stream_read_timeout() const;
  /// How long a write (`write`, `write_from_pool` and the stream face's
  /// flushes) may go on without the peer taking a byte: then the socket
  /// is aborted (a write cut in the middle has spoilt what follows) and
  /// the write raises net::TimeoutError. None means no limit, the default.
  void write_limit(const sched::OptionalDuration& limit) { write_limit_ = limit; }
  const sched::OptionalDuration& write_limit() const { return write_limit_; }

 protected:
  Socket();

 private:
  SocketStreamBuffer* buffer_;  // owned by the IOStream base
  sched::OptionalDuration write_limit_;
};

}  // namespace net
