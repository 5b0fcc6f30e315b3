#include "sched/io/tcp_socket.hh"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ostream>

#include "sched/core/background.hh"
#include "sched/core/scheduler.hh"
#include "sched/io/resolve.hh"
#include "sched/io/socket_operation.hh"
#include "sched/net/errors.hh"
#include "sched/net/limits.hh"

namespace sched {
namespace {

/// One write on the pool: the bytes, their owner and a descriptor of its
/// own, so that the socket's close leaves nothing of it to a later socket
/// of the same number.
struct PoolWrite {
  int fd = -1;
  std::string head;
  const vimo::Byte* body = nullptr;
  std::size_t body_size = 0;
  std::shared_ptr<const void> keeper;
  std::atomic<bool> stop{false};
  int error = 0;
  std::size_t done = 0;
  bool blocked = false;

  ~PoolWrite() {
    if (fd >= 0) ::close(fd);
  }

  /// Writes until everything went, the job is stopped, a write fails, or
  /// the system has had no room for `hold`: the pool thread is then
  /// given back and `blocked` is set, for the caller to wait for room.
  void run(std::chrono::milliseconds hold) {
    const std::size_t total = head.size() + body_size;
    blocked = false;
    auto waited = std::chrono::milliseconds(0);
    while (done < total && !stop.load(std::memory_order_relaxed)) {
      iovec parts[2];
      int count = 0;
      if (done < head.size()) {
        parts[count++] = {const_cast<char*>(head.data()) + done, head.size() - done};
        if (body_size) parts[count++] = {const_cast<vimo::Byte*>(body), body_size};
      } else {
        const std::size_t at = done - head.size();
        parts[count++] = {const_cast<vimo::Byte*>(body) + at, body_size - at};
      }
      msghdr message{};
      message.msg_iov = parts;
      message.msg_iovlen = static_cast<std::size_t>(count);
      const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) {
        done += static_cast<std::size_t>(n);
        waited = std::chrono::milliseconds(0);
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        error = errno;
        return;
      }
      if (waited >= hold) {
        blocked = true;
        return;
      }
      // A full send buffer: wait for room a little, looking at `stop`.
      const auto step = std::min(hold - waited, std::chrono::milliseconds(20));
      pollfd room{fd, POLLOUT, 0};
      ::poll(&room, 1, static_cast<int>(step.count()));
      waited += step;
    }
  }
};

/// Waits until the socket has room for writing.
class RoomOperation : public StreamOperation<boost::asio::ip::tcp::socket> {
 public:
  RoomOperation(boost::asio::ip::tcp::socket& socket, const vimo::Printable& owner)
      : StreamOperation(socket), owner_(&owner) {}
  void print(std::ostream& out) const override { out << "room on " << *owner_; }

 protected:
  void _start() override {
    this->socket().async_wait(boost::asio::ip::tcp::socket::wait_write, completion());
  }

 private:
  const vimo::Printable* owner_;
};

}  // namespace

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

bool TCPSocket::write_from_pool(const vimo::ReadOnlyWeakBuffer& head,
                                const vimo::ReadOnlyWeakBuffer& body,
                                std::shared_ptr<const void> keeper) {
  if (!current_scheduler() || !current_scheduler()->current()) return false;
  flush();
  Mutex::Lock lock(write_lock());
  VIMO_LOG(2, "%s writes %s bytes from the pool", *this, head.size() + body.size());
  if (!layer().is_open())
    std::rethrow_exception(stream_failure(boost::asio::error::bad_descriptor));
  auto job = std::make_shared<PoolWrite>();
  job->fd = ::dup(layer().native_handle());
  if (job->fd < 0)
    std::rethrow_exception(
        stream_failure(boost::system::error_code(errno, boost::system::system_category())));
  job->head.assign(reinterpret_cast<const char*>(head.data()), head.size());
  job->body = body.data();
  job->body_size = body.size();
  job->keeper = std::move(keeper);
  ++pool_writes_;
  try {
    const OptionalDuration& limit = write_limit();
    auto progress = Clock::now();
    for (;;) {
      const std::size_t before = job->done;
      background([job] { job->run(limits::pool_write_hold); });
      if (!job->blocked) break;
      if (job->done > before) progress = Clock::now();
      // No room for a while: the thread went back to the pool, this
      // coroutine waits for room, no longer than the write limit allows.
      OptionalDuration left;
      if (limit) {
        const auto until = progress + *limit;
        const auto now = Clock::now();
        left = until > now ? std::chrono::duration_cast<Duration>(until - now) : Duration(0);
      }
      RoomOperation room(socket(), *this);
      if (!room.run(left)) {
        VIMO_LOG(1, "%s: the peer took nothing for %s, the connection is cut", *this,
                 duration_string(*limit));
        --pool_writes_;
        abort();
        throw net::TimeoutError();
      }
    }
  } catch (const net::TimeoutError&) {
    throw;
  } catch (...) {
    // Left before the job ended (terminated): it stops at its next step,
    // and nothing more goes out after the part of a write it sent.
    --pool_writes_;
    job->stop = true;
    boost::system::error_code ignored;
    if (layer().is_open()) layer().shutdown(Layer::shutdown_send, ignored);
    throw;
  }
  --pool_writes_;
  if (job->error)
    std::rethrow_exception(
        stream_failure(boost::system::error_code(job->error, boost::system::system_category())));
  return true;
}

void TCPSocket::abort() {
  // A pool write waits on a descriptor of its own: the shutdown ends it.
  if (pool_writes_ > 0 && layer().is_open()) {
    boost::system::error_code ignored;
    layer().shutdown(Layer::shutdown_both, ignored);
  }
  SocketStream::abort();
}

void TCPSocket::print(std::ostream& out) const { out << "TCPSocket(" << peer() << ")"; }

// The scheduler's TCP stream, built once here.
template class SocketStream<boost::asio::ip::tcp::socket>;

}  // namespace sched
