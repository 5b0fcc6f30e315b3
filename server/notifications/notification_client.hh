#pragma once
// The client of the notification channel: keeps one connection to the
// notification service up while a user is signed in and hands out what the
// service pushes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sched/duration.hh"
#include "sched/sync/barrier.hh"
#include "server/notifications/notification.hh"
#include "server/notifications/notification_connection.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/printable.hh"
#include "vimo/ids/uuid.hh"

namespace server {

/// NotificationClient is a handle that keeps a connection to the
/// notification service while its owner wants one: it connects, pings,
/// notices a silent or broken connection, reconnects after a randomised
/// pause, and queues every notification for `poll`. Failures never leave
/// it as exceptions: they reach the owner as Status reports.
///
/// All members run on the engine thread, inside coroutines of its
/// scheduler; the client runs coroutines of its own there.
///
///     NotificationClient channel(on_status, on_retry, notification_pin(), delay);
///     channel.set_endpoint(host, port);
///     channel.connect(user_id, device_id, session_cookie);
///     sched::wait(channel.connected_barrier());
///     for (;;) dispatch(channel.poll());
class NotificationClient : public vimo::Printable {
 public:
  using Fingerprint = NotificationConnection::Fingerprint;

  /// Status is one change of the connection, reported to the owner.
  struct Status {
    Status(bool connected, bool recoverable, const vimo::Exception& error,
           std::int32_t reconnections);

    /// True when a connection has just been made (the first one or a
    /// later one), false when it was lost or an attempt failed.
    bool connected;
    /// When not connected: true when the client goes on trying by itself
    /// and the session stays (time-outs, network and TLS failures,
    /// malformed messages, a silent service); false when the service
    /// refused this client, so the owner should end the session. Always
    /// false on a connected report. This is what the client state calls
    /// "retrying".
    bool recoverable;
    /// The cause of a disconnection; an empty message when connected.
    vimo::Exception error;
    /// The client's reconnection count when the report was made.
    std::int32_t reconnections;
    /// True on the connected report of the first connection a `connect`
    /// made; false on every other report.
    bool first = false;

    /// The error's text; empty when connected.
    std::string message() const;
  };

  /// Receives every Status. It runs in a coroutine of the client's own,
  /// one report at a time in the order they happened, and may suspend; it
  /// may call `disconnect` and `connect` but must not destroy the client.
  /// An exception it raises is logged and dropped.
  using StatusCallback = std::function<void(const Status&)>;
  /// Called after each failed attempt, before the pause, in the connecting
  /// coroutine: the owner may fetch the current endpoint there and call
  /// `set_endpoint`. It may suspend; an exception it raises is logged and
  /// dropped. May be empty.
  using RetryCallback = std::function<void()>;

  /// The period of pings unless `set_ping_period` says otherwise.
  static const sched::Duration default_ping_period;
  /// Time limits of one connection attempt, for the TCP and TLS handshake
  /// and the connect answer, and for the greeting's answer.
  static const sched::Duration default_connect_timeout;
  static const sched::Duration default_handshake_timeout;

  /// A client without an endpoint. `status_callback` must not be empty
  /// (an assertion). Does not suspend; touches no network.
  NotificationClient(StatusCallback status_callback, RetryCallback retry_callback,
                     Fingerprint fingerprint, sched::Duration reconnect_delay);
  /// The same, then `set_endpoint(host, port)`.
  NotificationClient(const std::string& host, std::uint16_t port, StatusCallback status_callback,
                     RetryCallback retry_callback, Fingerprint fingerprint,
                     sched::Duration reconnect_delay);
  NotificationClient(const NotificationClient&) = delete;
  NotificationClient& operator=(const NotificationClient&) = delete;
  /// Stops every coroutine of the client and waits for their end
  /// (suspends when any runs), drops the connection and deletes what is
  /// queued. A coroutine waiting in `poll` wakes with NotificationError.
  /// Never call it from the client's callbacks.
  ~NotificationClient() override;

  /// Where the next connection attempt goes; a live connection stays.
  /// Does not suspend.
  void set_endpoint(const std::string& host, std::uint16_t port);
  const std::string& host() const;
  std::uint16_t port() const;

  /// Stores the identity (the session identifier is never logged) and
  /// starts connecting in a coroutine of the client's own, after stopping
  /// an earlier one (suspends until it has ended). Returns before the
  /// connection is made: wait for `connected_barrier`, or for a Status.
  /// Queued notifications stay.
  void connect(const std::string& user_id, const vimo::UUID& device_id,
               const std::string& session_id);
  void connect(const NotificationIdentity& identity);
  /// Stops connecting, drops the connection, deletes every queued
  /// notification and every status report not yet delivered (a report
  /// being delivered runs to its end). Suspends until the client's
  /// coroutines have ended; never fails. A coroutine in `poll` keeps
  /// waiting for the next connection's notifications.
  void disconnect();

  /// Takes the oldest queued notification; suspends while there is none or
  /// while the queue is held (from a loss of the connection until the
  /// connected report of the next one has been delivered). Caller owns the
  /// result, never empty. Raises NotificationError when the client is
  /// destroyed meanwhile.
  [[nodiscard]] std::unique_ptr<Notification> poll();
  /// Notifications queued and not yet taken.
  std::size_t queued() const;

  /// Open while a connection is up (after its connect answer), closed
  /// otherwise.
  sched::Barrier& connected_barrier();
  bool connected() const;
  /// Connections made again after a loss (not counting the first one of
  /// each `connect`), since the client was made.
  std::int32_t reconnections() const;

  /// The time between two pings; the service is deemed silent when no
  /// answer came for twice that long, and a connection on which nothing
  /// at all arrived for six times that long is dropped. Setting it makes a
  /// waiting pinger start its next period at once. Does not suspend.
  sched::Duration ping_period() const;
  void set_ping_period(sched::Duration period);
  /// Twice the ping period (special values stay as they are).
  sched::Duration ping_timeout() const;
  /// The base of the pause between connection attempts; each pause is
  /// between one and one and a half times it. Does not suspend.
  sched::Duration reconnect_delay() const;
  void set_reconnect_delay(sched::Duration delay);
  void set_connect_timeout(sched::Duration timeout);
  void set_handshake_timeout(sched::Duration timeout);

  void print(std::ostream& out) const override;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace server
