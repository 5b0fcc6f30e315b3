#pragma once
// The inside of server::NotificationClient: its settings, its connection,
// its coroutines and its queue. For the client's own sources and tests.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sched/core/thread.hh"
#include "sched/duration.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/signal.hh"
#include "server/notifications/notification_client.hh"
#include "server/notifications/notification_client_queue.hh"
#include "server/notifications/notification_connection.hh"

namespace server {

/// The pause before connection attempt: `delay` times (100 + r) / 100 with r
/// drawn evenly from 0 to the jitter limit; an unbounded delay stays
/// unbounded and a negative one is none. Does not suspend.
sched::Duration reconnect_pause(sched::Duration delay, std::mt19937& random);
/// `period` times `factor`, saturated; the unbounded values stay as they
/// are. Does not suspend.
sched::Duration scaled_period(sched::Duration period, int factor);

/// NotificationClient::Impl is the client's state and the bodies of its
/// coroutines. Every field is touched on the engine thread only, by the
/// handle's members and the coroutines below; they switch only where they
/// wait, so nothing is locked.
///
/// Coroutines:
/// - connector: connects, starts the three below, waits until one of them
///   reports the connection lost, tears it down and connects again;
/// - pinger: pings every `ping_period`;
/// - watchdog: reports the connection lost when no pong came for
///   `ping_timeout`;
/// - reader: reads every message: pongs wake the watchdog, the rest go into
///   the queue;
/// - notifier: delivers the status reports to the owner, in order.
/// Only the connector and the notifier run the owner's callbacks.
class NotificationClient::Impl : public vimo::Printable {
 public:
  Impl(NotificationClient& owner, StatusCallback status_callback, RetryCallback retry_callback,
       Fingerprint fingerprint, sched::Duration reconnect_delay);
  ~Impl() override;

  void connect(const NotificationIdentity& identity);
  void disconnect();
  void set_ping_period(sched::Duration period);
  void print(std::ostream& out) const override;

  NotificationClient& owner;
  std::string host;
  std::uint16_t port = 0;
  NotificationIdentity identity;
  Fingerprint fingerprint;
  StatusCallback status_callback;
  RetryCallback retry_callback;
  sched::Duration reconnect_delay;
  sched::Duration ping_period;
  sched::Duration connect_timeout;
  sched::Duration handshake_timeout;
  std::int32_t reconnections = 0;
  /// Open while a connection is up.
  sched::Barrier connected;
  NotificationClientQueue queue;

 private:
  /// Why a connection ended, as the coroutine that noticed it saw it.
  struct Loss {
    vimo::Exception error;
    bool fatal;
  };
  using ThreadField = std::unique_ptr<sched::Thread>;

  void connect_loop(std::uint64_t generation);
  void ping_loop(std::shared_ptr<NotificationConnection> connection);
  void watch_loop();
  void read_loop(std::shared_ptr<NotificationConnection> connection);
  void report_loop();

  /// Makes one connection attempt and, when it succeeds, runs the
  /// connection until it is lost. Raises what the attempt raised.
  Loss run_connection(bool first);
  /// Records the first loss of the current connection and wakes the
  /// connector.
  void lose(const std::exception& error, bool fatal);
  void teardown();
  void report(bool is_connected, bool recoverable, const vimo::Exception& error, bool first);
  void call_retry();
  void start(ThreadField& field, const std::string& name, const std::function<void()>& body);
  /// Terminates the coroutines of `fields` (never the calling one, which is
  /// kept aside until it has ended), then waits for their end and deletes
  /// them. Suspends when one is still running.
  void stop(std::initializer_list<ThreadField*> fields);

  std::shared_ptr<NotificationConnection> connection_;
  /// Raised by every connect and disconnect: a connector of an older
  /// generation stops at its next step.
  std::uint64_t generation_ = 0;
  std::optional<Loss> loss_;
  /// Open once the current connection is lost.
  sched::Barrier lost_;
  /// Signalled by the reader for every pong.
  sched::Signal pong_;
  /// Signalled by set_ping_period.
  sched::Signal ping_period_changed_;
  /// Counts the connections made; a report names the one it is about.
  std::uint64_t connection_serial_ = 0;
  struct Report {
    Status status;
    std::uint64_t connection;
  };
  std::deque<Report> reports_;
  bool reporting_ = false;
  std::mt19937 random_;
  ThreadField connector_;
  ThreadField pinger_;
  ThreadField watchdog_;
  ThreadField reader_;
  ThreadField notifier_;
  /// Coroutines that stopped while running the stopping code themselves.
  std::vector<ThreadField> retired_;
};

}  // namespace server
