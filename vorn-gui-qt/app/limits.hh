#pragma once
// The application's limits.
#include <cstddef>

namespace vorn {
namespace limits {

/// A hand-over message's payload, and the paths one message may carry.
constexpr std::size_t hand_over_bytes_max = 8u << 20;
constexpr std::size_t hand_over_paths_max = 100000;
/// Connections from later starts served at once; a connection that sends
/// nothing for this long is closed.
constexpr int hand_over_connections_max = 16;
/// How long the notice that there is no hand-over stays.
constexpr int runtime_notice_ms = 15000;
constexpr int hand_over_idle_ms = 10000;
/// How long a later start tries to reach the running instance (which may
/// still be starting), and waits for it to take the request.
constexpr int hand_over_connect_ms = 10000;
constexpr int hand_over_retry_ms = 100;
constexpr int hand_over_answer_ms = 10000;

/// The log files kept in turn.
constexpr int log_files = 4;
/// Starts that try to report a crash before its marker is given up.
constexpr int crash_report_starts = 3;
/// How long a quit may take before the process ends anyway.
constexpr int quit_watchdog_ms = 8000;
/// The exit status once the display went and the client ended in order.
constexpr int display_lost_status = 1;

/// The self-update: the manifest, its items and its notes; the detached
/// signature; the package; the period of the checks; how long a download
/// may stall before it is given up.
constexpr int manifest_bytes_max = 64 * 1024;
constexpr int manifest_items_max = 64;
constexpr int manifest_notes_max = 4000;
constexpr int update_signature_bytes_max = 16 * 1024;
constexpr long long update_package_bytes_max = 8LL << 30;
constexpr int update_check_ms = 3600 * 1000;
constexpr int update_transfer_idle_ms = 60 * 1000;
/// How long the notice of a ready update shows.
constexpr int update_offer_ms = 15 * 1000;

}  // namespace limits
}  // namespace vorn
