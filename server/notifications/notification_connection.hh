#pragma once
// One connection of the notification channel: TLS with a pinned
// certificate, the greeting, the connect request and then the messages.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/transport/pinned_tls_socket.hh"
#include "sched/duration.hh"
#include "server/notifications/notification.hh"
#include "server/notifications/notification_decoder.hh"
#include "vimo/ids/uuid.hh"

namespace server {

/// NotificationIdentity names the session a notification connection serves.
struct NotificationIdentity {
  std::string user_id;
  vimo::UUID device_id;
  /// The session cookie's value; never logged.
  std::string session_id;
};

/// NotificationConnection is one accepted connection to the notification
/// service; destroying it drops the connection.
class NotificationConnection {
 public:
  using Fingerprint = net::PinnedTlsSocket::Fingerprint;

  /// Connects to `host`:`port`, checks the certificate against `pin`,
  /// exchanges the greeting and sends the connect request (suspends).
  /// Raises TransientNotificationError for a failure a new attempt may not
  /// meet (network, TLS, certificate, time limits, another greeting, a
  /// malformed answer) and NotificationRefusedError when the service
  /// refuses the connection (with its message) or asks for a reconnect.
  NotificationConnection(const std::string& host, std::uint16_t port, const Fingerprint& pin,
                         const NotificationIdentity& identity, sched::Duration connect_timeout,
                         sched::Duration handshake_timeout);
  ~NotificationConnection();

  /// Reads the next notification within `timeout` (suspends). Raises
  /// TransientNotificationError for a broken connection or malformed message
  /// and NotificationRefusedError for the terminate kind.
  std::unique_ptr<Notification> read(sched::Duration timeout);
  /// Sends one ping (suspends); TransientNotificationError on failure.
  void ping();

 private:
  void send(const std::string& line);
  std::string read_line(sched::Duration timeout);

  std::unique_ptr<net::PinnedTlsSocket> socket_;
  std::string name_;
};

}  // namespace server
