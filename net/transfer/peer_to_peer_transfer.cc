/*
 * Carries a transfer over a connection between two devices by filling the hooks that the
 * PeerTransfer state machine calls. The constructor sets up the server and starts two coroutines:
 * one opens and renews a gateway port, the other reports connections that arrive while the
 * transfer is not connecting. After that, set_up publishes the addresses, connect lets the
 * incoming, direct and relayed roads race in establish and stacks the protocol layers on the
 * winner, and transfer runs the exchange and drops that stack. The coroutines and the hooks share
 * server_ and mapping_, so the destructor ends the coroutines before it releases the mapping.
 */
#include "net/transfer/peer_to_peer_transfer.hh"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "net/limits.hh"
#include "net/peer/peer_error.hh"
#include "net/transfer/connection_method.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/scope.hh"
#include "sched/sync/signal.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"
#include "vimo/os/host_address.hh"

VIMO_LOG_COMPONENT("net.PeerToPeerTransfer");

namespace net {

namespace {
constexpr const char* server_pattern = "transfer %s";
constexpr const char* direct_name = "direct";
constexpr const char* relay_name = "relayed";
/// Base of the rule that thins out the connection announcements.
constexpr double announce_base = 10.0;

// An unset variable and an empty one both count as not set. The value is overwritten in either
// case, so callers can reuse one string for several settings.
bool setting(const char* name, std::string& value) {
  value = vimo::os::getenv(name, "");
  return !value.empty();
}

// Waits until the coroutine is terminated.
[[noreturn]] void wait_forever() {
  sched::Signal never;
  for (;;) sched::wait(never);
}

// Doubles the first pause once per earlier round: with a first pause p, rounds 1, 2 and 3 wait p,
// 2p and 4p. The loop stops as soon as the longest pause is reached, so a high round number cannot
// overflow the duration, and the final min trims the last doubling if it overshot.
sched::Duration pause_before(std::int32_t round) {
  auto pause = limits::connect_pause_first;
  for (std::int32_t i = 1; i < round && pause < limits::connect_pause_longest; ++i) pause *= 2;
  return std::min(pause, limits::connect_pause_longest);
}
}  // namespace

PeerToPeerTransfer::PeerToPeerTransfer(PeerPart& part, PeerService& service)
    : PeerTransfer(part.owner()),
      part_(&part),
      service_(&service),
      server_(part.authority(), part.device_record(), part.device_key(),
              vimo::format_string(server_pattern, part.owner().number())),
      upnp_(UPnP::make()) {
  // A connection between the same two devices made for another of their
  // transfers goes to that transfer's server, or is refused.
  server_.set_transfer(owner().transaction_id(), part.directory());
  // The coroutines are started last because they use server_, upnp_ and mapping_, which must be
  // built by then.
  port_opener_ = std::make_unique<sched::Thread>(vimo::format_string("open port %s", *this),
                                                 [this] { open_port(); });
  arrivals_ = std::make_unique<sched::Thread>(vimo::format_string("arrivals %s", *this),
                                              [this] { watch_arrivals(); });
  VIMO_LOG(2, "%s: built, listening on %s", *this, server_.port());
}

PeerToPeerTransfer::~PeerToPeerTransfer() {
  VIMO_LOG(2, "%s: destroyed", *this);
  // Both coroutines capture this and work on server_, and the port opener may be replacing
  // mapping_, so they must have ended before anything they use is torn down.
  if (port_opener_ && !port_opener_->done())
    sched::end_uninterrupted([this] { port_opener_->terminate_now(); });
  port_opener_.reset();
  if (arrivals_ && !arrivals_->done())
    sched::end_uninterrupted([this] { arrivals_->terminate_now(); });
  arrivals_.reset();
  // connection_ is declared after the layers built on it and would be destroyed before them by
  // default. Dropping the stack explicitly keeps the order from the top layer down.
  drop_connection();
  const auto release = [this] {
    try {
      mapping_.release();
    } catch (const sched::Terminate&) {
      // Termination must pass through here, or the handler below would log it as a failed release
      // and swallow it.
      throw;
    } catch (...) {
      VIMO_WARNING("%s: the port mapping stays: %s", *this, vimo::exception_string());
    }
  };
  sched::Scheduler* scheduler = sched::current_scheduler();
  sched::Thread* self = scheduler ? scheduler->current() : nullptr;
  // Without a current coroutine there is nothing to suspend, so the release runs directly in the
  // caller.
  if (!self) {
    release();
    return;
  }
  // The gateway is asked on the pool while this coroutine waits: a
  // termination meanwhile is handed back, to end it at its next wait.
  const std::exception_ptr termination = sched::wait_uninterrupted(release);
  if (termination) self->raise(termination);
}

void PeerToPeerTransfer::print(std::ostream& out) const {
  out << "peer-to-peer transfer (" << owner().number();
  const std::string id = owner().transaction_id();
  if (!id.empty()) out << ", " << id;
  out << ")";
}

// Progress and completion come from the part instead of the owner, so the base machine's progress
// check and its completion transitions follow the part's own count.
double PeerToPeerTransfer::progress() const { return part_->progress(); }

bool PeerToPeerTransfer::done() const { return part_->done(); }

void PeerToPeerTransfer::open_port() {
  std::string value;
  if (setting(no_upnp_variable, value)) {
    VIMO_LOG(2, "%s: UPnP switched off", *this);
    return;
  }
  try {
    upnp_->initialize();
    VIMO_LOG(2, "%s: UPnP available: %s", *this, upnp_->available());
    // When this first attempt fails, the coroutine ends and is not started again. The transfer
    // goes on without a gateway port, and set_up then has only the local addresses and any
    // configured public one to publish.
    mapping_ = upnp_->setup_redirect(UPnP::Protocol::tcp, server_.port());
    VIMO_LOG(2, "%s: public port %s", *this, mapping_);
  } catch (const sched::Terminate&) {
    throw;
  } catch (const std::exception& e) {
    VIMO_LOG(1, "%s: no public port: %s", *this, e.what());
    return;
  }
  // Renew the lease while the transfer lives; a refused renewal maps anew.
  for (;;) {
    // Renewing at half the lease leaves the other half for a renewal that fails: a lease of 3600
    // seconds would be renewed every 1800.
    sched::sleep(upnp_->lease() / 2);
    try {
      upnp_->renew(mapping_);
    } catch (const sched::Terminate&) {
      throw;
    } catch (const std::exception& e) {
      VIMO_WARNING("%s: renewing %s failed: %s", *this, mapping_, e.what());
      try {
        PortMapping fresh = upnp_->setup_redirect(UPnP::Protocol::tcp, server_.port());
        // The gateway may hand out the same forwarding again: releasing the
        // old mapping would delete it.
        if (fresh.external_port == mapping_.external_port && fresh.protocol == mapping_.protocol)
          mapping_.owner.reset();
        // The assignment releases the old mapping, logging a failure, so
        // the fresh one is kept either way.
        mapping_ = std::move(fresh);
      } catch (const sched::Terminate&) {
        throw;
      } catch (const std::exception& again) {
        // The old mapping is kept when a new one cannot be made, and the loop tries to renew it
        // again after another half lease.
        VIMO_WARNING("%s: mapping again failed: %s", *this, again.what());
      }
    }
  }
}

void PeerToPeerTransfer::watch_arrivals() {
  for (;;) {
    sched::wait(server_.ready());
    // Connecting, the transfer takes it at once; else the device that dialled
    // is there, whatever the transfer believed of it. Woken while one was
    // queued, this may run only after it was taken or closed.
    if (!connecting() && server_.queued() > 0) {
      // The connection is only looked at and stays in the server's queue, so that establish can
      // accept it once the machine is connecting.
      const PeerConnection& waiting = server_.oldest();
      VIMO_LOG(2, "%s: %s connected while the transfer does not connect", *this, waiting.peer());
      part_->peer_connected(waiting.peer());
    }
    // Taken once the transfer connects, or closed by the server.
    sched::wait(server_.ready().inverted());
  }
}

// Runs when the machine sets up and again from establish while no peer is reached. Every run reads
// the settings and the mapping afresh, so a gateway port that was opened late is published by a
// later run.
void PeerToPeerTransfer::set_up() {
  const std::int32_t port = server_.port();
  std::vector<Endpoint> local, published;
  std::string value;
  if (setting(local_address_variable, value)) {
    local.push_back({value, port});
  } else {
    try {
      for (const auto& entry : vimo::host_addresses())
        if (!entry.second.address.empty()) local.push_back({entry.second.address, port});
    } catch (const vimo::Exception& e) {
      // A failed listing is not fatal: the endpoints are still published, with whatever local
      // addresses were collected.
      VIMO_ERROR("%s: cannot list the interfaces: %s", *this, e.what());
    }
  }
  if (setting(public_address_variable, value)) {
    published.push_back({value, port});
  } else if (mapping_.valid()) {
    try {
      const unsigned long external = std::stoul(mapping_.external_port);
      // stoul accepts numbers that are no port, such as 70000, which is above 65535. Throwing
      // out_of_range sends them to the same handler as text that does not parse, since both errors
      // are logic_errors.
      if (external == 0 || external > 0xFFFF) throw std::out_of_range(mapping_.external_port);
      published.push_back({mapping_.external_host, static_cast<std::int32_t>(external)});
    } catch (const std::logic_error&) {
      VIMO_WARNING("%s: the gateway's port %s is not a port; not published", *this,
                   mapping_.external_port);
    }
  }
  VIMO_LOG(3, "%s: publishing %s and %s", *this, local, published);
  service_->endpoints(owner().transaction_id(), owner().own_device(), local, published);
}

// Announces the first ten attempts, then only multiples of the largest power of ten not above n.
// For 25 the power is 10, so 20 and 30 are announced and 25 is not; for 250 it is 100, so 200 and
// 300 are. The early return also keeps zero and negative numbers away from the logarithm.
bool PeerToPeerTransfer::announced(std::int32_t n) {
  if (n <= 10) return true;
  const double power = std::pow(announce_base, std::floor(std::log10(static_cast<double>(n))));
  const auto every = static_cast<std::int64_t>(power);
  return every > 0 && n % every == 0;
}

std::unique_ptr<PeerConnection> PeerToPeerTransfer::establish() {
  const PeerUser user = owner().peer_user();
  const std::string own = owner().own_device();
  // Resets the base's notes about endpoints right before the lists are copied. The peer user is
  // looked up earlier, so a wait in that lookup cannot leave this attempt with outdated addresses.
  endpoints_taken();
  std::vector<Endpoint> endpoints = first_endpoints();
  endpoints.insert(endpoints.end(), second_endpoints().begin(), second_endpoints().end());
  std::vector<std::unique_ptr<ConnectionMethod>> methods;
  // The methods are tried in this order in each round, so the relay is used only after the direct
  // road has given nothing. The callback tells the base that the copied endpoints are spent, which
  // lets newer ones restart the attempt.
  methods.push_back(std::make_unique<DirectConnectionMethod>(direct_name, user, own, endpoints,
                                                             [this] { endpoints_used_up(); }));
  methods.push_back(std::make_unique<RelayConnectionMethod>(relay_name, user, own, *service_,
                                                            owner().transaction_id()));

  // The barrier, the result and the methods are declared outside the scope because its coroutines
  // hold references to them.
  sched::Barrier reached("peer reached");
  std::unique_ptr<PeerConnection> result;
  // The first road wins; a connection that arrives after it is closed.
  const auto offer = [&](std::unique_ptr<PeerConnection> connection, const char* road) {
    // There is no wait between this test and the move below, so two roads cannot both win. A late
    // connection is closed when the parameter is destroyed on return.
    if (result) {
      VIMO_LOG(2, "%s: %s came second; closing it", *this, road);
      return false;
    }
    result = std::move(connection);
    reached.open();
    return true;
  };
  try {
    sched::Scope scope;
    scope.run_background("accept", [&] {
      for (;;) {
        VIMO_LOG(2, "%s: waiting for the peer", *this);
        auto incoming = server_.accept();
        // Anyone can dial the server, so the caller must prove to be a device of the expected
        // user. A refused connection is dropped at the end of the iteration and the wait goes on.
        if (!incoming || !peer_device_of(incoming->peer(), user, own)) {
          VIMO_WARNING("%s: refusing %s: not a device of %s", *this,
                       incoming ? vimo::format_string("%s", incoming->peer()) : "nothing", user.id);
          continue;
        }
        VIMO_LOG(2, "%s: the peer connected", *this);
        offer(std::move(incoming), "the incoming connection");
        return;
      }
    });
    scope.run_background("publish again", [&] {
      // The first publication was made in setting_up, so this loop sleeps before it publishes. The
      // pause doubles up to its limit.
      for (sched::Duration pause = limits::republish_pause_first;;
           pause = std::min(2 * pause, limits::republish_pause_longest)) {
        sched::sleep(pause);
        VIMO_LOG(2, "%s: no peer yet: publishing the endpoints again", *this);
        set_up();
      }
    });
    scope.run_background("connect", [&] {
      for (std::int32_t round = 1;; ++round) {
        // attempts_ counts over the whole life of the transfer, while round starts at 1 in each
        // call. A reconnection therefore begins with short pauses again, but its announcements
        // keep thinning out.
        ++attempts_;
        VIMO_LOG(2, "%s: connecting, attempt %s", *this, attempts_);
        for (auto& method : methods) {
          VIMO_LOG(3, "%s: trying %s", *this, *method);
          std::unique_ptr<PeerConnection> connection;
          try {
            connection = method->connect(server_);
          } catch (const sched::Terminate&) {
            throw;
          } catch (const std::exception& e) {
            // Refusals, "already connected" and network failures are
            // retried after the pause.
            VIMO_LOG(2, "%s: %s failed: %s", *this, *method, e.what());
          }
          if (!connection) {
            VIMO_LOG(3, "%s: %s yields nothing", *this, *method);
            continue;
          }
          if (!offer(std::move(connection), method->name().c_str())) return;
          if (announced(attempts_))
            service_->connection_event(owner().transaction_id(), method->name(), attempts_);
          VIMO_LOG(2, "%s: connected %s", *this, method->name());
          return;
        }
        // Reached only when no method gave a connection in this round.
        sched::sleep(pause_before(round));
      }
    });
    sched::wait(reached);
    // Ends the roads that lost, which would otherwise keep dialling and publishing after the
    // result is returned.
    scope.terminate_now();
  } catch (const sched::Terminate&) {
    throw;
  } catch (...) {
    VIMO_LOG(2, "%s: establishing failed: %s", *this, vimo::exception_string());
    throw;
  }
  VIMO_ASSERT(result);
  return result;
}

// Builds the layers from the bottom up, each on a reference to the one before. The old stack goes
// first, so if establish throws, all four pointers are null and no layer refers to a dead
// connection.
void PeerToPeerTransfer::connect() {
  drop_connection();
  connection_ = establish();
  VIMO_LOG(2, "%s: connected to %s", *this, *connection_);
  framed_stream_ = std::make_unique<FramedStream>(connection_->stream());
  multiplexer_ = std::make_unique<ChannelMux>(*framed_stream_);
  procedures_ = part_->make_procedures(*multiplexer_);
}

// Needs the stack that connect has built. The guard drops it on return, on an error and on
// termination alike, so a return to connecting starts from nothing.
void PeerToPeerTransfer::transfer() {
  vimo::SafeFinally clear([this] { drop_connection(); });
  VIMO_ASSERT(procedures_);
  part_->run_transfer(*procedures_, *connection_);
  VIMO_LOG(2, "%s: the exchange ended", *this);
}

void PeerToPeerTransfer::drop_connection() {
  // Reverse order of building: each layer refers to the one below it, which must still exist while
  // the upper one is destroyed. Calling this with no connection does nothing.
  procedures_.reset();
  multiplexer_.reset();
  framed_stream_.reset();
  connection_.reset();
}

// Does not return by itself: the state is left when a preempting transition, such as the one for
// endpoints becoming known, terminates the wait.
void PeerToPeerTransfer::wait_for_endpoints() { wait_forever(); }
void PeerToPeerTransfer::wait_for_device() {
  part_->transfer_without_peer();
  VIMO_LOG(2, "%s: waiting for the peer's device", *this);
}
// Covers the ways to the end that bypass transfer, such as a stop right after connect has built
// the stack.
void PeerToPeerTransfer::finish() { drop_connection(); }
// Nothing is left to do in these two hooks, since the constructor already starts the listening and
// the port opening.
void PeerToPeerTransfer::start() {}
void PeerToPeerTransfer::begin() {}

}  // namespace net
