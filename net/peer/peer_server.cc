#include "net/peer/peer_server.hh"

#include <ostream>
#include <stdexcept>
#include <utility>

#include <boost/asio/ip/tcp.hpp>

#include "net/peer/peer_error.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/io/tcp_socket.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"

VIMO_LOG_COMPONENT("net.PeerServer");

namespace net {
namespace {
constexpr const char* acceptor_name = "accept peers of %s";
constexpr const char* sweeper_name = "close untaken peers of %s";
constexpr const char* handshake_name = "%s: handshake with %s";
// Sized for the few peers a device meets at once.
constexpr std::size_t registry_buckets = 10;
}  // namespace

PeerServer::PeerServer(const crypto::Identity& authority, const crypto::KeyRecord& own,
                       const crypto::PrivateKey& own_key, const std::string& name,
                       const PeerServerSettings& settings)
    : connected_(registry_buckets),
      pending_(registry_buckets),
      authority_(authority),
      own_(own),
      own_key_(own_key),
      name_(name),
      settings_(settings),
      listener_(true),
      ready_("peer connections ready"),
      pending_changed_("peer handshakes changed"),
      handshake_ended_("incoming peer handshake ended") {
  connected_.max_load_factor(1.0f);
  pending_.max_load_factor(1.0f);
  // A key that does not belong to the record would fail every handshake.
  crypto::check_halves(own_.public_key(), own_key_);
  // Listen before the coroutine exists, so a failure leaves nothing running.
  listener_.listen(0);
  acceptor_ = std::make_unique<sched::Thread>(vimo::format_string(acceptor_name, *this),
                                              [this] { serve(); });
  sweeper_ = std::make_unique<sched::Thread>(vimo::format_string(sweeper_name, *this),
                                             [this] { sweep(); });
}

PeerServer::~PeerServer() {
  // Out of the directory first: no other server hands a handshake over to
  // this one any more.
  if (directory_) directory_->remove(*this);
  // The accepting coroutine and the handshakes go first: they could
  // otherwise finish a handshake and register a connection while the queue
  // is emptied.
  sched::end_uninterrupted([this] {
    acceptor_->terminate_now();
    sweeper_->terminate_now();
    handshakes_scope_.terminate_now();
  });
  queue_.clear();
  VIMO_ASSERT_MSG(connected_.empty(), "%s destroyed with %s connections alive", *this,
                  connected_.size());
  VIMO_ASSERT_MSG(pending_.empty(), "%s destroyed during %s handshakes", *this, pending_.size());
}

std::uint16_t PeerServer::port() const { return listener_.port(); }

void PeerServer::set_transfer(const std::string& transfer,
                              std::shared_ptr<PeerDirectory> directory) {
  if (directory_) directory_->remove(*this);
  transfer_ = transfer;
  directory_ = std::move(directory);
  if (directory_) directory_->add(*this);
}

void PeerServer::wait_queued() {
  // Woken while the queue held a connection, a coroutine may run only
  // after another took it (an accept, the sweep, a newer connection of the
  // same peer): it waits again then.
  for (;;) {
    sched::wait(ready_);
    if (!queue_.empty()) return;
    ready_.close();
  }
}

std::unique_ptr<PeerConnection> PeerServer::accept() {
  wait_queued();
  auto connection = std::move(queue_.front().connection);
  queue_.pop_front();
  if (queue_.empty()) ready_.close();
  VIMO_LOG(2, "%s hands out %s", *this, *connection);
  return connection;
}

const PeerConnection& PeerServer::oldest() const {
  VIMO_ASSERT(!queue_.empty());
  return *queue_.front().connection;
}

std::unique_ptr<PeerConnection> PeerServer::connect(const std::string& host, std::uint16_t port,
                                                    const std::optional<std::string>& expected) {
  VIMO_LOG_SCOPE(2, "%s connects to %s:%s", *this, host, port);
  // Before the connection exists: one registered while it is made was made
  // at the same time, not before it.
  const std::uint64_t began = next_serial();
  auto tcp = std::make_unique<sched::TCPSocket>(host, port);
  // As on the accepting side: a call's small frames go out at once, not
  // after the peer's delayed acknowledgement of the frame before them.
  tcp->layer().set_option(boost::asio::ip::tcp::no_delay(true));
  std::unique_ptr<Socket> socket = std::move(tcp);
  auto connection = meet(socket, expected, false, began);
  VIMO_ASSERT(connection);
  VIMO_LOG(2, "%s connected to %s:%s: %s", *this, host, port, *connection);
  return connection;
}

void PeerServer::serve() {
  for (;;) {
    while (handshakes_ >= settings_.handshakes_max) {
      VIMO_LOG(2, "%s: %s handshakes in progress, accepting waits", *this, handshakes_);
      sched::wait(handshake_ended_);
    }
    std::unique_ptr<Socket> socket;
    try {
      socket = listener_.accept();
    } catch (const sched::Terminate&) {
      throw;
    } catch (const std::exception&) {
      // Out of descriptors, or a connection reset before it was taken:
      // none of it is lasting, and genuine peers keep coming.
      VIMO_ERROR("%s: accepting failed, trying again in %s: %s", *this,
                 sched::duration_string(settings_.accept_retry_time), vimo::exception_string());
      sched::sleep(settings_.accept_retry_time);
      continue;
    }
    const boost::asio::ip::address address = socket->peer().address();
    std::size_t& from_address = handshakes_by_address_[address];
    if (from_address >= settings_.handshakes_per_address_max) {
      VIMO_LOG(1, "%s: %s handshakes in progress from %s, connection closed", *this, from_address,
               address.to_string());
      if (from_address == 0) handshakes_by_address_.erase(address);
      socket->abort();
      continue;
    }
    ++from_address;
    ++handshakes_;
    VIMO_LOG(2, "%s accepted a connection from %s", *this, socket->peer());
    // std::function wants a copyable action; the coroutine takes the socket.
    auto taken = std::make_shared<std::unique_ptr<Socket>>(std::move(socket));
    handshakes_scope_.run_background(
        vimo::format_string(handshake_name, *this, (*taken)->peer()), [this, taken, address] {
          vimo::SafeFinally ended([this, address] {
            --handshakes_;
            auto entry = handshakes_by_address_.find(address);
            if (entry != handshakes_by_address_.end() && --entry->second == 0)
              handshakes_by_address_.erase(entry);
            handshake_ended_.signal();
          });
          serve_one(*taken, [this, taken, began = next_serial()] {
            return meet(*taken, std::nullopt, true, began);
          });
        });
  }
}

void PeerServer::serve_one(std::unique_ptr<Socket>& socket,
                           const std::function<std::unique_ptr<PeerConnection>()>& meet) {
  // One connection's failure, from its first byte on, ends only that
  // connection: a peer that resets at once must not stop the server.
  try {
    auto connection = meet();
    if (!connection) return;  // another server goes on with it
    VIMO_LOG(3, "%s queues %s", *this, *connection);
    queue_.push_back({std::move(connection), Clock::now() + settings_.queue_time});
    ready_.open();
  } catch (const sched::Terminate&) {
    throw;
  } catch (const PeerHandshakeError&) {
    VIMO_LOG(1, "%s: peer handshake failed: %s", *this, vimo::exception_string());
  } catch (const std::exception&) {
    VIMO_LOG(1, "%s: incoming connection refused: %s", *this, vimo::exception_string());
  } catch (...) {
    VIMO_ERROR("%s: incoming handshake ended by an unknown error: %s", *this,
               vimo::exception_string());
  }
  socket.reset();
}

void PeerServer::sweep() {
  for (;;) {
    wait_queued();
    const auto left = queue_.front().until - Clock::now();
    if (left > Clock::duration::zero()) {
      // Later ones wait longer: the front is looked at again then.
      sched::sleep(std::chrono::duration_cast<sched::Duration>(left) +
                   sched::Duration(std::chrono::milliseconds(1)));
      continue;
    }
    PeerConnection& untaken = *queue_.front().connection;
    VIMO_LOG(1, "%s: nobody took %s within %s; closing it", *this, untaken,
             sched::duration_string(settings_.queue_time));
    if (untaken.socket_) untaken.socket_->abort();
    queue_.pop_front();
    if (queue_.empty()) ready_.close();
  }
}

void PeerServer::supersede(PeerConnection& stale) {
  VIMO_LOG(1, "%s: %s connected anew; the connection it had is closed", *this, stale.peer());
  auto entry = connected_.find(stale.peer());
  VIMO_ASSERT(entry != connected_.end() && entry->second == &stale);
  connected_.erase(entry);
  stale.server_ = nullptr;
  // Every read and write on it fails from now on, whoever holds it.
  if (stale.socket_) stale.socket_->abort();
  for (auto queued = queue_.begin(); queued != queue_.end(); ++queued)
    if (queued->connection.get() == &stale) {
      queue_.erase(queued);
      if (queue_.empty()) ready_.close();
      break;
    }
}

bool PeerServer::connected_since(const crypto::KeyRecord& peer, std::uint64_t began) const {
  auto entry = connected_.find(peer);
  return entry != connected_.end() && entry->second->serial_ > began;
}

void PeerServer::forget(PeerConnection& connection) {
  auto entry = connected_.find(connection.peer());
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
