#pragma once
// The certificate fingerprint the notification client pins.

#include <string>

#include "server/notifications/notification_connection.hh"

namespace server {

/// The environment variable that replaces the built-in pin: the SHA-1
/// fingerprint of the notification service's certificate in hex (colons
/// allowed).
inline constexpr char notification_pin_variable[] = "TOLVANE_NOTIFICATION_PIN";

/// The fingerprint from `hex` (40 hex digits, colons allowed); raises
/// vimo::Error for anything else. Does not suspend.
NotificationConnection::Fingerprint parse_notification_pin(const std::string& hex);

/// The pin in force: the environment variable when set, else the one built
/// in (this build tree's local service's certificate by default). Raises
/// vimo::Error when neither is a fingerprint. Does not suspend.
NotificationConnection::Fingerprint notification_pin();

}  // namespace server
