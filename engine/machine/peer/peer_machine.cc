/*
 * Runs the transfer state's work in rounds: transfer() builds a connector, starts watchers beside
 * it and lets it run until the exchange is complete or the connection drops, then begins another
 * round if needed. The connector calls back through Link, which forwards to the machine, its
 * transaction and the service client. What is known of the peer (endpoints, reports, away counts)
 * lives in the machine and not in the connector, so it carries over from round to round. Nothing
 * is locked, as all of it runs on the engine thread, but any of these values may change while a
 * method is suspended.
 */
#include "engine/machine/peer/peer_machine.hh"

#include <algorithm>

#include <boost/optional.hpp>

#include "crypto/identity/key_record.hh"
#include "crypto/identity/user_keys.hh"
#include "engine/error.hh"
#include "engine/machine/blocks/peer_limits.hh"
#include "engine/machine/machine_host.hh"
#include "engine/machine/machine_transaction.hh"
#include "engine/texts.hh"
#include "net/limits.hh"
#include "net/peer/peer_connection.hh"
#include "net/procedures/procedure_table.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/net/errors.hh"
#include "sched/sync/scope.hh"
#include "sched/sync/signal.hh"
#include "server/client/client.hh"
#include "server/errors.hh"
#include "server/notifications/notification_pin.hh"
#include "server/records/answers.hh"
#include "server/records/device.hh"
#include "server/records/peer_transaction.hh"
#include "server/records/user.hh"
#include "vimo/bytes/hex.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.PeerMachine");

namespace engine {
namespace machine {

namespace {
constexpr const char* pause_text = "paused";
constexpr const char* failed_text = "the transfer failed";
constexpr const char* relay_unknown = "the service gave no relay: %s";
/// How often the service is asked for the peer's endpoints while the
/// transfer connects, at first: each answer without them doubles the
/// pause, up to limits::endpoint_poll_longest.
constexpr std::int64_t endpoint_poll_us = 1'000'000;
/// The longest call limit a setting may give (a day).
constexpr long call_seconds_max = 86'400;
/// The pause before a new connection after one ended early.
constexpr std::int64_t reconnect_pause_us = 500'000;

std::vector<net::Endpoint> to_net(const Endpoints& endpoints) {
  std::vector<net::Endpoint> out;
  for (const auto& e : endpoints) out.push_back({e.host, e.port});
  return out;
}
}  // namespace

/// Link is what the peer code sees of the machine: its owner, its peer
/// part and the service.
class PeerMachine::Link : public net::PeerTransferOwner,
                          public net::PeerPart,
                          public net::PeerService {
 public:
  explicit Link(PeerMachine& machine) : m(machine), authority_(crypto::Identity::builtin()) {}

  // net::PeerTransferOwner.
  std::int32_t number() const override { return static_cast<std::int32_t>(m.id); }
  std::string transaction_id() const override { return m.transaction.server_id(); }
  // These four hand out the barriers of the machine and its transaction by reference, so what the
  // peer code opens the machine sees at once, and the other way round.
  sched::Barrier& completed() override { return m.done; }
  sched::Barrier& stopped() override { return m.cancel; }
  sched::Barrier& failed() override { return m.fail; }
  sched::Barrier& pause() override { return m.transaction.flag_barrier; }
  void set_transaction_state(std::int32_t state) override { m.set_transaction_state(state); }
  std::int32_t transaction_state() const override { return m.transaction_state(); }
  void set_error_text(const std::string& text) override {
    // The first reason is kept: a later error, often just a consequence of the first, does not
    // replace it.
    if (m.transaction.reason.empty()) m.transaction.reason = text;
  }
  bool finished() const override { return m.peer_done(); }
  double progress() const override { return m.progress(); }
  // The peer is pinned to the transaction's one other device, while the
  // transfer does not count it away.
  net::PeerUser peer_user() override {
    const std::string user = m.peer_user_id();
    net::PeerUser peer{user, {}, user == m.host().session_user().id};
    // Counted away, the device is left out and the list is empty. The answer thus changes with
    // peer_away_, and apply_away() tells the connector when it does.
    if (!m.peer_away_) peer.devices.push_back(m.peer_device().to_string());
    return peer;
  }
  std::string own_device() const override { return m.host().current_device().id.to_string(); }

  // net::PeerPart.
  net::PeerTransferOwner& owner() override { return *this; }
  std::unique_ptr<net::RpcBase> make_procedures(net::ChannelMux& mux) override {
    return m.make_procedures(mux);
  }
  void run_transfer(net::RpcBase& procedures, const net::PeerConnection& connection) override {
    m.run_transfer(procedures, connection);
  }
  bool done() const override { return m.peer_done(); }
  void transfer_without_peer() override { m.transfer_without_peer(); }
  /// The authority that signs every device's passport.
  const crypto::Identity& authority() const override { return authority_; }
  const crypto::KeyRecord& device_record() const override { return m.host().device_passport(); }
  const crypto::PrivateKey& device_key() const override {
    return m.host().user_identity().key_pair().private_key();
  }
  std::shared_ptr<net::PeerDirectory> directory() override { return m.host().peer_directory(); }
  void peer_connected(const crypto::KeyRecord& peer) override {
    const vimo::UUID device = m.peer_device();
    if (device.is_nil()) return;
    // The transaction's device, also while the transfer counts it away.
    const std::string user = m.peer_user_id();
    // Built here and not taken from peer_user(), whose list is empty while the device counts as
    // away: a returning device would then match nothing and never be counted back.
    const net::PeerUser pinned{user, {device.to_string()}, user == m.host().session_user().id};
    if (net::peer_device_of(peer, pinned, own_device())) m.peer_connected();
  }

  // net::PeerService.
  void endpoints(const std::string&, const std::string&, const std::vector<net::Endpoint>& local,
                 const std::vector<net::Endpoint>& published) override {
    const auto convert = [](const std::vector<net::Endpoint>& list) {
      std::vector<server::Endpoint> out;
      for (const auto& e : list) out.push_back({e.host, static_cast<std::uint16_t>(e.port)});
      return out;
    };
    const vimo::UUID device = m.host().current_device().id;
    // Until the service has them: a failure that may pass fails no transfer.
    m.retrying("publishing this device's endpoints", [&] {
      m.host().require_logged_in(true).update_endpoints(device.to_string(), device, convert(local),
                                                        convert(published));
    });
  }
  net::Endpoint relay_endpoint(const std::string& transaction_id) override {
    try {
      const server::RelayEndpoint relay =
          m.host().require_logged_in(true).relay_endpoint(transaction_id);
      return {relay.host, relay.port};
    } catch (const sched::Terminate&) {
      // Stopping the transfer must stay a stop and not turn into a relay failure; a net::Error
      // already has the type the connector's side expects. Everything else is wrapped below.
      throw;
    } catch (const net::Error&) {
      throw;
    } catch (const std::exception& e) {
      // The relay road waits, as when the relay cannot be reached; the
      // transfer tries it again with its next connection.
      throw net::Error(vimo::format_string(relay_unknown, e.what()));
    }
  }
  net::Fingerprint relay_fingerprint() const override {
    // Unset and empty mean the same here: the built-in pin applies. Any other text is parsed as
    // the pin to use in its place.
    const std::string hex = vimo::os::getenv(texts::env_relay_pin, "");
    return hex.empty() ? server::notification_pin() : server::parse_notification_pin(hex);
  }

 private:
  PeerMachine& m;
  // Kept as a member because authority() returns a reference, which has to stay valid after the
  // call.
  crypto::Identity authority_;
};

// A setting of "30" gives calls 30 seconds and a serving side 60 seconds to wait for the next one.
// A refused setting leaves net::limits::call_time in force and is logged, so a mistyped value
// never stops a transfer.
void PeerMachine::limit_calls(net::ProcedureTable& table, bool serving) {
  const std::string text = vimo::os::getenv(texts::env_peer_call_seconds, "");
  sched::Duration limit = net::limits::call_time;
  if (!text.empty()) {
    std::size_t used = 0;
    long seconds = 0;
    try {
      seconds = std::stol(text, &used);
    } catch (const std::logic_error&) {
      used = 0;
    }
    // The whole text has to be the number: "30s" parses as 30 but uses two of three characters and
    // is refused, as are "0" and "86401". After a failed parse `used` is 0, which cannot equal the
    // size of a text that is not empty.
    if (used == text.size() && seconds > 0 && seconds <= call_seconds_max)
      limit = std::chrono::seconds(seconds);
    else
      VIMO_WARNING("%s is not a number of seconds from 1 to %s: %s; %s it is",
                   texts::env_peer_call_seconds, call_seconds_max, text,
                   sched::duration_string(limit));
  }
  table.set_call_limit(limit);
  if (serving) table.set_serve_limit(2 * limit);
}

PeerMachine::PeerMachine(MachineTransaction& transaction_, std::uint32_t id_)
    : TransferMachine(transaction_, id_),
      link_(std::make_unique<Link>(*this)),
      reported_away_("peer reported away") {
  // A wake starts the transfer anew.
  machine.transition_add(*state_transfer, *state_transfer, {&wake_signal}, true);
}

// Defined here, where Link is complete, as unique_ptr needs that to delete it. connector_ is
// declared after link_ and so destroyed before it, which matters because the connector is built on
// references to the link.
PeerMachine::~PeerMachine() = default;

server::PeerTransaction& PeerMachine::peer_record() const {
  auto* record = dynamic_cast<server::PeerTransaction*>(transaction.record.get());
  VIMO_ASSERT(record);
  return *record;
}

// The caller does not own the key. transfer() drops the connector at the end of each round, so the
// pointer must not be held across a suspension.
const crypto::PublicKey* PeerMachine::connected_peer_key() const {
  if (!connector_ || !connector_->connection()) return nullptr;
  return &connector_->connection()->peer().public_key();
}

// Counts for the current round only, since each round has a connector of its own.
std::int32_t PeerMachine::attempts() const { return connector_ ? connector_->attempts() : 0; }

void PeerMachine::wake() {
  if (connector_ && connector_->connection()) {
    VIMO_LOG(2, "%s: woken while connected to the peer: the exchange goes on", *this);
    return;
  }
  TransferMachine::wake();
}

// A report of being online takes effect here, while one of being offline only opens the barrier
// and notes the time: watch_presence() decides after the grace. If the device already counts as
// away by report, closing the barrier wakes that watcher, which clears presence_away_ and applies
// the change.
void PeerMachine::peer_online(bool online) {
  VIMO_ASSERT(sched::current_scheduler());
  VIMO_LOG(2, "%s: the peer is %s", *this, online ? "online" : "offline");
  if (online) {
    // News of the device: a device counted away for not connecting is
    // waited for again.
    unreached_ = false;
    reported_away_.close();
    apply_away();
    return;
  }
  // Repeated offline reports keep the time of the first one, so they cannot push the end of the
  // grace further away.
  if (!reported_away_.opened()) reported_away_at_ = std::chrono::steady_clock::now();
  reported_away_.open();
}

void PeerMachine::peer_connected() {
  // With no sign of absence there is nothing to take back, and an ordinary connection leaves the
  // counts untouched.
  if (!peer_away_ && !reported_away_.opened() && !unreached_) return;
  VIMO_LOG(2, "%s: the peer's device connected: it is back", *this);
  peer_online(true);
}

// Joins the two causes of absence: the device is back only when neither holds. For example, with
// presence_away_ still true, clearing unreached_ changes nothing and the connector hears nothing.
// peer_away_ is set before the connector is told because Link::peer_user() builds the device list
// from it.
void PeerMachine::apply_away() {
  const bool away = presence_away_ || unreached_;
  if (away == peer_away_) return;
  VIMO_LOG(2, "%s: the peer's device counts as %s%s", *this, away ? "away" : "back",
           away && !presence_away_ ? " (it did not connect)" : "");
  peer_away_ = away;
  if (connector_) connector_->update_devices();
}

void PeerMachine::road_without_peer_failed() {
  // A device also reported away by the service stays away, since waiting for it to connect would
  // be pointless.
  if (!unreached_ || presence_away_) return;
  VIMO_LOG(2, "%s: no road without the peer: waiting for it to connect", *this);
  // Only the cause is cleared here; the pass that watch_unreached() makes every second applies it
  // and tells the connector.
  unreached_ = false;
}

// Runs beside the connector for one round. The barrier and the report's time are members, so a
// grace begun in one round goes on counting in the next.
void PeerMachine::watch_presence() {
  const sched::Duration grace(limits::peer_away_grace);
  for (;;) {
    if (!reported_away_.opened()) {
      presence_away_ = false;
      apply_away();
      sched::wait(reported_away_);
    }
    // Reported back within the grace: nothing changed.
    const auto away_for = std::chrono::steady_clock::now() - reported_away_at_;
    // Only the rest of the grace is waited for: with a grace of 30 seconds and a report 10 seconds
    // old, that is 20 seconds. Once the grace has passed the wait is skipped, and the checks below
    // run directly.
    if (away_for < grace &&
        sched::wait_for(reported_away_.inverted(),
                        std::chrono::duration_cast<sched::Duration>(grace - away_for)))
      continue;
    if (connector_ && connector_->connection()) {
      // The connection carries the exchange: the report is not what ends it.
      VIMO_LOG(2, "%s: the peer is reported away, and connected: the exchange goes on", *this);
      // The result does not matter. Whether the device came back or the time ran out, the loop
      // looks at everything again, as the connection may have ended meanwhile.
      sched::wait_for(reported_away_.inverted(), grace);
      continue;
    }
    if (!goes_without_peer()) {
      VIMO_LOG(2, "%s: the peer is reported away: waiting for it as before", *this);
      sched::wait_for(reported_away_.inverted(), grace);
      continue;
    }
    presence_away_ = true;
    apply_away();
    sched::wait(reported_away_.inverted());
  }
}

namespace {
sched::Duration unreached_time() {
  const std::string text = vimo::os::getenv(limits::env_test_unreached_seconds, "");
  if (!text.empty()) {
    try {
      const long seconds = std::stol(text);
      if (seconds > 0) return std::chrono::seconds(seconds);
    } catch (const std::logic_error&) {
    }
    // Reached by text that is no number, by one too large for a long, and by zero or less; the
    // default time then applies.
    VIMO_WARNING("%s is not a number of seconds: %s", limits::env_test_unreached_seconds, text);
  }
  return limits::peer_unreached_time;
}
}  // namespace

// `since` marks the start of the present unbroken stretch of connecting. A connection, or a moment
// without connecting, resets it, so several short attempts do not add up to the limit.
void PeerMachine::watch_unreached() {
  const sched::Duration limit = unreached_time();
  boost::optional<std::chrono::steady_clock::time_point> since;
  for (;;) {
    sched::sleep(std::chrono::seconds(1));
    // Picks up a change made to the causes without applying it, as road_without_peer_failed()
    // does, within about a second.
    apply_away();
    if (!connector_ || !connector_->connecting() || connector_->connection()) {
      since.reset();
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!since) since = now;
    if (unreached_ || now - *since < limit || !goes_without_peer()) continue;
    VIMO_LOG(2, "%s: the peer did not connect for %s", *this, sched::duration_string(limit));
    unreached_ = true;
    apply_away();
  }
}

void PeerMachine::transfer_without_peer() {
  // Local, so nothing else can raise it: the loop is left only by an exception, such as the one
  // that stops the transfer.
  sched::Signal never;
  for (;;) sched::wait(never);
}

void PeerMachine::peer_available(const Endpoints& local, const Endpoints& external) {
  VIMO_LOG(2, "%s: the peer's endpoints are known", *this);
  known_first_ = to_net(local);
  known_second_ = to_net(external);
  endpoints_known_ = true;
  // The lists are stored even with no connector, and the next round starts with them. A side that
  // only answers never passes them on, since it must not dial.
  if (connector_ && dials()) connector_->set_endpoints(known_first_, known_second_);
}

void PeerMachine::peer_unavailable() {
  VIMO_LOG(2, "%s: the peer's endpoints were withdrawn", *this);
  endpoints_known_ = false;
  known_first_.clear();
  known_second_.clear();
  if (connector_ && dials()) connector_->clear_endpoints();
}

// Started by transfer() only while connector_ is set, and therefore uses it without a null check.
void PeerMachine::watch_endpoints() {
  sched::Duration pause(endpoint_poll_us);
  for (;;) {
    const vimo::UUID device = peer_device();
    bool found_now = false;
    if (!device.is_nil()) {
      try {
        const server::DeviceEndpoint found =
            host().require_logged_in(true).fetch_endpoint(device.to_string());
        found_now = true;
        const std::vector<net::Endpoint> first = {{found.host_text, found.value_1}};
        // The same answer again changes nothing, so a running attempt is not disturbed. Only a new
        // host or port, such as that of a peer restarted on another port, starts it over.
        if (!endpoints_known_ || first != known_first_) {
          VIMO_LOG(2, "%s: the peer listens at %s", *this, first);
          known_first_ = first;
          known_second_.clear();
          endpoints_known_ = true;
          // Withdrawn and given again, so that a connection attempt under
          // way starts over with the new address.
          connector_->clear_endpoints();
          connector_->set_endpoints(known_first_, known_second_);
        }
      } catch (const sched::Terminate&) {
        throw;
      } catch (const std::exception& e) {
        // A failed request counts as "not yet" and not as an error of the transfer; endpoints
        // already known stay in use.
        VIMO_LOG(3, "%s: no endpoint of the peer yet: %s", *this, e.what());
      }
    }
    if (found_now || endpoints_known_) {
      // Known: asked again less often, for a peer that restarted elsewhere.
      pause = sched::Duration(endpoint_poll_us);
      sched::sleep(sched::Duration(5 * endpoint_poll_us));
      continue;
    }
    // Not there yet: asked less and less often, so that a peer that stays
    // away costs the service a request now and then, not every second.
    sched::sleep(pause);
    // The pauses run 1, 2, 4 seconds and so on up to the longest. Once endpoints are known the
    // pause is set back to 1 second, so a later withdrawal is followed by quick requests again.
    pause = std::min<sched::Duration>(2 * pause, limits::endpoint_poll_longest);
  }
}

void PeerMachine::transfer() {
  VIMO_LOG_SCOPE(2, "%s: transferring with the peer", *this);
  VIMO_ASSERT(sched::current_scheduler());
  // A connection that ends before the transfer is complete (the peer went
  // away) is followed by a new one, until the transfer is complete.
  for (int round = 0;; ++round) {
    if (round > 0) sched::sleep(sched::Duration(reconnect_pause_us));
    connector_ = std::make_unique<net::PeerToPeerTransfer>(*link_, *link_);
    // One side dials, the other only answers (and meets it at the relay):
    // two connections made at once, one each way, would close each other.
    if (!dials())
      connector_->set_endpoints({}, {});
    else if (endpoints_known_)
      connector_->set_endpoints(known_first_, known_second_);
    try {
      // Declared inside the try so that it is destroyed before each connector_.reset() below; the
      // watchers use the connector and must not outlive it.
      sched::Scope scope;
      if (dials())
        scope.run_background(vimo::format_string("peer endpoints %s", id),
                             [this] { watch_endpoints(); });
      scope.run_background(vimo::format_string("peer presence %s", id),
                           [this] { watch_presence(); });
      if (!dials())
        scope.run_background(vimo::format_string("peer reached %s", id),
                             [this] { watch_unreached(); });
      connector_->run();
    } catch (const server::GoneError& e) {
      // Deleted on the service: a cancellation with its reason.
      VIMO_LOG(2, "%s: the transaction is gone: %s", *this, e.what());
      connector_.reset();
      // Ends the transaction with the service's reason and returns normally, so the deletion does
      // not count as a failure. This handler has to stay ahead of the general one.
      finish(e.what());
      return;
    } catch (const sched::Terminate&) {
      connector_.reset();
      throw;
    } catch (const std::exception& e) {
      VIMO_ERROR("%s: %s", *this, e.what());
      connector_.reset();
      throw;
    }
    connector_.reset();
    // The connector can return without throwing though the peer code opened the failure barrier;
    // the exception makes the state fail. It is tested first, so a failure outranks a completion
    // seen at the same time.
    if (fail.opened()) throw Error(failed_text, 0);
    // If none of these holds, say after a connection lost halfway, the loop waits half a second
    // and connects anew.
    if (peer_done() || cancel.opened() || done.opened() || leaves_peer_road()) return;
    VIMO_LOG(2, "%s: the connection ended early; connecting again", *this);
  }
}

void PeerMachine::push_status(std::int32_t status) {
  const server::Device& device = host().current_device();
  host().require_logged_in(true).update_transaction(
      transaction_id(), static_cast<server::TransactionStatus>(status), device.id,
      device.name.get(), boost::none, end_reason(status), end_refusal(status));
}

void PeerMachine::on_paused(bool paused) {
  // No status and a nil device go along, so only the flag and its text are given. The text is the
  // same for pausing and going on; `paused` tells them apart.
  host().require_logged_in(true).update_transaction(transaction_id(), boost::none, vimo::UUID(),
                                                    pause_text, paused);
}

}  // namespace machine
}  // namespace engine
