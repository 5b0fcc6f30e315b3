/*
 * Listens for peers, authenticates each one through `handshake` and queues the resulting
 * connections for `accept`, while `connect` dials out through the same handshake. One coroutine
 * runs `serve`, which fills `queue_` at the back; `accept` empties it from the front, so
 * connections leave in the order they were authenticated. `ready_` links the two: it opens after a
 * push and closes when the last entry is taken. `queue_` and `ready_` have no lock, since
 * everything runs on one thread's scheduler.
 */
#include "net/peer_server.hh"

#include <ostream>
#include <stdexcept>
#include <utility>

#include "net/peer_error.hh"
#include "sched/exceptions.hh"
#include "sched/tcp_socket.hh"
#include "sched/wait.hh"
#include "vimo/assert.hh"
#include "vimo/exception.hh"
#include "vimo/format.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("net.PeerServer");

namespace net {
namespace {
constexpr const char* acceptor_name = "accept peers of %s";
// Sized for the few peers a device meets at once.
constexpr std::size_t registry_buckets = 10;
}  // namespace

PeerServer::PeerServer(const crypto::Identity& authority, const crypto::KeyRecord& own,
                       const std::string& name, sched::Duration handshake_time)
    : connected_(registry_buckets),
      pending_(registry_buckets),
      authority_(authority),
      own_(own),
      name_(name),
      handshake_time_(handshake_time),
      listener_(true),
      ready_("peer connections ready"),
      pending_changed_("peer handshakes changed") {
  // At one entry per bucket, each table holds at least 10 records before it rehashes.
  connected_.max_load_factor(1.0f);
  pending_.max_load_factor(1.0f);
  // Listen before the coroutine exists, so a failure leaves nothing running.
  listener_.listen(0);
  // Comes after `name_` is set, because formatting `*this` calls `print`. The lambda keeps a bare
  // `this`, so the coroutine must end before the members go.
  acceptor_ = std::make_unique<sched::Thread>(vimo::format_string(acceptor_name, *this),
                                              [this] { serve(); });
}

PeerServer::~PeerServer() {
  // The accepting coroutine goes first: it could otherwise finish a
  // handshake and register a connection while the queue is emptied.
  acceptor_->terminate_now();
  // Queued connections still count as registered, so they are destroyed before the check below.
  // Those already handed out must have been destroyed by their owners.
  queue_.clear();
  VIMO_ASSERT_MSG(connected_.empty(), "%s destroyed with %s connections alive", *this,
                  connected_.size());
  VIMO_ASSERT_MSG(pending_.empty(), "%s destroyed during %s handshakes", *this, pending_.size());
}

std::uint16_t PeerServer::port() const { return listener_.port(); }

std::unique_ptr<PeerConnection> PeerServer::accept() {
  sched::wait(ready_);
  VIMO_ASSERT(!queue_.empty());
  auto connection = std::move(queue_.front());
  queue_.pop_front();
  // Left open on an empty queue, the barrier would let the next `accept` through to the assertion.
  // With two queued, the first call leaves it open and the second closes it.
  if (queue_.empty()) ready_.close();
  VIMO_LOG(2, "%s hands out %s", *this, *connection);
  return connection;
}

std::unique_ptr<PeerConnection> PeerServer::connect(const std::string& host, std::uint16_t port,
                                                    const std::optional<std::string>& expected) {
  VIMO_LOG_SCOPE(2, "%s connects to %s:%s", *this, host, port);
  std::unique_ptr<Socket> socket = std::make_unique<sched::TCPSocket>(host, port);
  // If this throws, `socket` is still owned here and unwinding closes it.
  auto connection = handshake(socket, expected);
  VIMO_LOG(2, "%s connected to %s:%s: %s", *this, host, port, *connection);
  return connection;
}

void PeerServer::serve() {
  for (;;) {
    std::unique_ptr<Socket> socket;
    try {
      socket = listener_.accept();
    } catch (const sched::Terminate&) {
      // Must precede the broader handlers, so that the destructor's termination ends the loop
      // instead of being logged as a failure.
      throw;
    } catch (const std::exception& error) {
      VIMO_ERROR("%s stops accepting: %s", *this, vimo::exception_string());
      return;
    }
    // One connection's failure, from its first byte on, ends only that
    // connection: a peer that resets at once must not stop the server.
    try {
      VIMO_LOG(2, "%s accepted a connection from %s", *this, socket->peer());
      // Runs inline: the next peer is accepted only once this handshake has ended.
      auto connection = handshake(socket);
      VIMO_LOG(3, "%s queues %s", *this, *connection);
      queue_.push_back(std::move(connection));
      // Opened after the push, so a woken `accept` finds an entry.
      ready_.open();
    } catch (const sched::Terminate&) {
      throw;
    } catch (const PeerHandshakeError&) {
      VIMO_LOG(1, "%s: peer handshake failed: %s", *this, vimo::exception_string());
    } catch (const std::runtime_error&) {
      VIMO_LOG(1, "%s: incoming connection refused: %s", *this, vimo::exception_string());
    } catch (...) {
      VIMO_ERROR("%s stops accepting: %s", *this, vimo::exception_string());
      // Anything not derived from `std::runtime_error` ends the loop, unlike the two cases above.
      throw;
    }
  }
}

void PeerServer::forget(PeerConnection& connection) {
  auto entry = connected_.find(connection.peer());
  // Compares the pointer as well as the record, so one connection cannot remove another's entry.
  VIMO_ASSERT(entry != connected_.end() && entry->second == &connection);
  connected_.erase(entry);
  VIMO_LOG(2, "%s forgets %s", *this, connection);
}

void PeerServer::print(std::ostream& out) const {
  if (!name_.empty())
    out << name_;
  else
    out << "PeerSrv(" << static_cast<const void*>(this) << ")";
}

}  // namespace net
