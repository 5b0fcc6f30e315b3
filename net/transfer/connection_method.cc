#include "net/transfer/connection_method.hh"

#include <algorithm>
#include <optional>
#include <ostream>

#include <boost/asio/ip/tcp.hpp>

#include "net/limits.hh"
#include "net/peer/peer_error.hh"
#include "net/transport/pinned_tls_socket.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/scope.hh"
#include "sched/sync/signal.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"

VIMO_LOG_COMPONENT("net.ConnectionMethod");

namespace net {

namespace {
constexpr const char* too_long =
    "transaction identifier of %s bytes does not fit the relay's greeting";
constexpr const char* attempt_pattern = "direct %s";
}  // namespace

PeerService::~PeerService() = default;

void PeerService::connection_event(const std::string&, const std::string&, std::int32_t) {}

PeerPart::~PeerPart() = default;

void PeerPart::transfer_without_peer() {
  sched::Signal never;
  for (;;) sched::wait(never);
}

bool peer_device_of(const crypto::KeyRecord& record, const PeerUser& user,
                    const std::string& own_device) {
  // A passport names its device first (the text the authority signs) and
  // the device's user second.
  if (record.second() != user.id) return false;
  if (user.self && record.first() == own_device) return false;
  return std::find(user.devices.begin(), user.devices.end(), record.first()) != user.devices.end();
}

namespace {
/// The first text a peer's passport must carry: its device, when the
/// transfer is pinned to one.
std::optional<std::string> expected_device(const PeerUser& user) {
  if (user.devices.size() == 1) return user.devices.front();
  return std::nullopt;
}
}  // namespace

std::string relay_greeting(const std::string& transaction) {
  if (transaction.size() > limits::relay_transaction_bytes)
    throw vimo::Error(vimo::format_string(too_long, transaction.size()));
  std::string greeting(1, '\0');
  greeting += static_cast<char>(transaction.size());
  return greeting + transaction;
}

ConnectionMethod::ConnectionMethod(std::string name, PeerUser user, std::string own_device)
    : name_(std::move(name)), user_(std::move(user)), own_device_(std::move(own_device)) {}

ConnectionMethod::~ConnectionMethod() = default;

std::unique_ptr<PeerConnection> ConnectionMethod::accepted(
    std::unique_ptr<PeerConnection> connection) const {
  if (connection && !peer_device_of(connection->peer(), user_, own_device_)) {
    VIMO_WARNING("%s: %s is not a device of %s; closing", *this, connection->peer(), user_.id);
    return nullptr;
  }
  return connection;
}

DirectConnectionMethod::DirectConnectionMethod(std::string name, PeerUser user,
                                               std::string own_device,
                                               std::vector<Endpoint> endpoints,
                                               std::function<void()> used_up)
    : ConnectionMethod(std::move(name), std::move(user), std::move(own_device)),
      endpoints_(std::move(endpoints)),
      used_up_(std::move(used_up)) {}

std::unique_ptr<PeerConnection> DirectConnectionMethod::connect(PeerServer& server) {
  sched::Barrier reached("direct connection");
  // Whether an endpoint answered for another transfer.
  bool device_answered = false;
  // Opened once connected or once every endpoint's attempt has ended:
  // nothing is left to wait for then.
  sched::Barrier settled("direct connection settled");
  std::size_t attempts = endpoints_.size();
  std::unique_ptr<PeerConnection> result;
  {
    sched::Scope scope;
    for (const Endpoint& endpoint : endpoints_) {
      scope.run_background(vimo::format_string(attempt_pattern, endpoint), [&, endpoint] {
        vimo::SafeFinally ended([&] {
          if (--attempts != 0) return;
          settled.open();
          if (!result && used_up_) used_up_();
        });
        if (endpoint.port <= 0 || endpoint.port > 0xFFFF) {
          VIMO_WARNING("%s: skipping %s: not a port", *this, endpoint);
          return;
        }
        // Until the wait below ends this coroutine, while the device
        // answers for another transfer.
        for (;;) {
          VIMO_LOG(3, "%s: trying %s", *this, endpoint);
          try {
            auto connection = accepted(server.connect(
                endpoint.host, static_cast<std::uint16_t>(endpoint.port), expected_device(user())));
            if (!connection) return;
            VIMO_LOG(1, "%s: %s answered", *this, endpoint);
            // The first road wins; a later one is closed with its connection.
            if (result) return;
            result = std::move(connection);
            reached.open();
            settled.open();
            return;
          } catch (const sched::Terminate&) {
            throw;
          } catch (const AlreadyConnected&) {
            VIMO_LOG(1, "%s: already connected to the device at %s", *this, endpoint);
            return;
          } catch (const OtherTransfer&) {
            // The device's endpoints are those of its transfer that
            // published last, and its server for this transfer may come a
            // moment later; an older device's only when it publishes anew.
            VIMO_LOG(1, "%s: the device at %s listens for another transfer", *this, endpoint);
            device_answered = true;
          } catch (const std::exception& e) {
            VIMO_WARNING("%s: %s: %s", *this, endpoint, e.what());
            return;
          }
          sched::sleep(limits::other_transfer_pause);
        }
      });
    }
    // A device that answered is reached directly once its server for this
    // transfer is there, which under load can take longer than the wait for
    // a device that does not answer at all; the relay is the worse road.
    if (!sched::wait_for(reached, limits::direct_wait) && device_answered && !settled.opened())
      sched::wait_for(settled, limits::other_transfer_wait - limits::direct_wait);
    VIMO_LOG(2, "%s: %s", *this, result ? "connected" : "no endpoint answered");
    scope.terminate_now();
  }
  return result;
}

void DirectConnectionMethod::print(std::ostream& out) const {
  out << "direct connection (" << name() << ")";
}

RelayConnectionMethod::RelayConnectionMethod(std::string name, PeerUser user,
                                             std::string own_device, PeerService& service,
                                             std::string transaction, sched::Duration connect_time,
                                             sched::Duration answer_time)
    : ConnectionMethod(std::move(name), std::move(user), std::move(own_device)),
      service_(&service),
      transaction_(std::move(transaction)),
      connect_time_(connect_time),
      answer_time_(answer_time) {}

std::unique_ptr<PeerConnection> RelayConnectionMethod::connect(PeerServer& server) {
  VIMO_ASSERT(sched::current_scheduler() != nullptr);
  VIMO_LOG(2, "%s: asking for the relay", *this);
  const std::string greeting = relay_greeting(transaction_);
  const Endpoint relay = service_->relay_endpoint(transaction_);
  VIMO_LOG(2, "%s: relay at %s", *this, relay);
  if (relay.port <= 0 || relay.port > 0xFFFF)
    throw Error(vimo::format_string("relay port %s is not a port", relay.port));
  auto pinned = std::make_unique<PinnedTlsSocket>(relay.host, std::to_string(relay.port),
                                                  service_->relay_fingerprint(), connect_time_);
  pinned->background_shutdown = true;
  // A call's small frames go out at once, not after the relay's delayed
  // acknowledgement of the frame before them.
  pinned->layer().set_option(boost::asio::ip::tcp::no_delay(true));
  std::unique_ptr<Socket> socket = std::move(pinned);
  VIMO_LOG(4, "%s: greeting with %s (%s bytes)", *this, transaction_, transaction_.size());
  socket->write(vimo::ReadOnlyWeakBuffer(greeting));
  VIMO_LOG(2, "%s: waiting for the relay's answer", *this);
  char answer;
  socket->read(vimo::WeakBuffer(&answer, 1), answer_time_);
  VIMO_LOG(2, "%s: the relay joined us; authenticating the peer", *this);
  return accepted(server.handshake(socket, expected_device(user())));
}

void RelayConnectionMethod::print(std::ostream& out) const { out << "relay (" << name() << ")"; }

}  // namespace net
