#pragma once
// Named limits of the client state.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace engine {
namespace limits {

/// Most notification-queue events that wait for the interface's poll, per
/// engine; later ones are dropped.
constexpr std::size_t interface_events_max = 10000;

/// Longest identifier from the service or a peer that becomes a path
/// component (user ids, transaction ids).
constexpr std::size_t path_identifier_max = 128;
/// Largest device identity file read; a longer file is not an identity.
constexpr std::uint64_t identity_file_max = 4096;
/// Largest saved-state document read.
constexpr std::uint64_t state_file_max = 1024 * 1024;
/// Mode of every file and directory the engine writes.
constexpr unsigned private_file_mode = 0600;
constexpr unsigned private_directory_mode = 0700;
/// The base of the login retry delay, also handed to the channel client.
constexpr std::int64_t retry_delay_us = 10'000'000;
/// How long the facade's sign-in waits when its caller gives no limit:
/// a service that cannot be reached must not hold the caller for ever.
constexpr std::int64_t sign_in_wait_us = 90'000'000;
/// How long the logout waits for the service's answer. Signing out and
/// quitting wait for it on the interface's thread: a service that is slow
/// or away keeps the session it holds until it expires, never the person.
constexpr std::int64_t logout_wait_us = 1'500'000;
/// The catch-up read after the notification channel came back is tried
/// again until it succeeds: first after catch_up_first_pause_us, each pause
/// twice the one before, at most catch_up_longest_pause_us.
constexpr std::int64_t catch_up_first_pause_us = 500'000;
constexpr std::int64_t catch_up_longest_pause_us = 30'000'000;
/// The login's retry pause is retry_delay_us x (100 + k) / 100, k drawn
/// from 0 to retry_jitter_max.
constexpr int retry_jitter_max = 50;
/// Largest saved-state document the service may push.
constexpr std::size_t pushed_state_max = 64 * 1024;
/// Most pending codes kept; more are refused.
constexpr std::size_t pending_codes_max = 256;
/// Largest pending-codes file read back at start.
constexpr std::uint64_t pending_codes_file_max = 256 * 1024;
/// Longest reason shown to a person (a status text, an event); a longer
/// text is a library's detail, left to the log.
constexpr std::size_t reason_max = 300;
/// The keep-alive coroutine's sleep.
constexpr std::int64_t keep_alive_us = 60'000'000;
/// Most deliveries of records that wait for the interface's poll.
constexpr std::size_t deliveries_max = 10000;
/// Time one poll of the interface runs queued reports before it gives the
/// interface thread back to its own events (input, painting); what still
/// waits then wakes the next poll. An engine that queues as fast as the
/// interface takes (a burst of offers) would otherwise keep one poll, and
/// the window with it, busy for as long as the burst lasts.
constexpr std::chrono::milliseconds poll_slice{50};
/// Most events the notification queue holds; later posts are dropped.
constexpr std::size_t queue_events_max = 10000;
/// How long the queue's end waits for its events to be delivered.
constexpr std::int64_t queue_drain_us = 5'000'000;
/// How long a transfer machine that is ending when it goes (the engine
/// stops right after a transfer ended) may take to clean up after itself.
constexpr std::int64_t machine_end_wait_us = 10'000'000;
/// Period of the State's periodic event: six hours.
constexpr std::int64_t tick_period_us = 21'600'000'000;

/// A record journal (config/record_journal.hh) is compacted once it has
/// grown past its base and past this many bytes: a small record is not
/// written anew at every save.
constexpr std::uint64_t journal_floor_bytes = 1024 * 1024;
/// Entries a compaction of a record writes in one job: the lines of one
/// job are held in memory at once, and the thread that makes them goes
/// back to its other work between jobs.
constexpr std::size_t journal_chunk_entries = 4096;

}  // namespace limits
}  // namespace engine
