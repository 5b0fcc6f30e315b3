#pragma once
// Named limits of the server API client.

#include <cstddef>

namespace server {
namespace limits {

/// Waits between attempts grow as retry_growth_base to the power of the
/// attempt number...
constexpr double retry_growth_base = 2.0;
/// ... up to this exponent, from where on every wait is the same.
constexpr int retry_growth_cap_exponent = 5;
/// The jitter factor is a whole number between retry_jitter_low and
/// retry_jitter_high divided by this divisor.
constexpr double retry_jitter_divisor = 100.0;
constexpr int retry_jitter_low = 100;
constexpr int retry_jitter_high = 120;
/// No wait between attempts is shorter than this many seconds.
constexpr double retry_min_seconds = 1.0;
/// Total time limit of a request when SERVER_REQUEST_TIMEOUT is unset.
constexpr int default_request_timeout_seconds = 30;
/// How long a request is retried when SERVER_RETRY_SECONDS is unset.
constexpr int default_retry_seconds = 300;
/// Answer bodies are logged up to this many bytes.
constexpr std::size_t logged_body_bytes = 300;
/// The default port of a URL that names none.
constexpr unsigned default_port = 443;

/// Notifications the notification client queues unread; past this its
/// reader stops reading until the owner takes some.
constexpr std::size_t notification_queue_max = std::size_t(1) << 20;
/// Each pause between notification connection attempts is the reconnect
/// delay times (100 + r) / 100, r drawn evenly from 0 to this.
constexpr int reconnect_jitter_percent = 50;
/// A notification connection is read with a time limit of this many ping
/// time-outs: a service that sends nothing at all, not even pongs.
constexpr int silent_connection_ping_timeouts = 3;

}  // namespace limits
}  // namespace server
