#pragma once
// Named limits of the peer networking library.
#include <cstddef>
#include <cstdint>

#include "sched/duration.hh"

namespace net {
namespace limits {

/// Longest error text a failure answer carries to the peer; the rest is
/// cut (the whole error stays in the local log).
constexpr std::size_t failure_message_bytes = 4096;

/// Longest digest a frame may announce: the largest digest any algorithm
/// produces. A peer announcing more is refused before anything is read.
constexpr std::uint32_t frame_digest_max = 64;
/// Largest payload a frame may carry, either way. A received frame that
/// announces more is refused before anything is allocated for it; the
/// transfer blocks and chunks of the peer protocol stay far below it.
constexpr std::uint32_t frame_payload_max = 64 * 1024 * 1024;

/// First area a packet being written gets; later areas double the block.
constexpr std::size_t packet_first_area = 1024;

/// Channels the peer may have opened that nobody accepted yet.
constexpr std::size_t pending_channels_max = 1024;
/// Packets one channel may hold that its reader did not take yet.
constexpr std::size_t channel_queue_max = 1024;
/// Rounds of the master election before the peer is deemed broken: equal
/// draws from two honest peers repeat with probability 1/256 per round.
constexpr int election_rounds_max = 32;

/// Most bytes a peer's key record may take on the wire. A record is two
/// short texts, a public key and a signature: a few KiB at most, so a peer
/// announcing more is refused before anything is allocated for it.
constexpr std::uint64_t peer_record_bytes = 64 * 1024;

/// Time a whole handshake may take, waiting for another handshake with the
/// same peer included. Incoming handshakes run one after another, so a
/// peer that stops sending holds later ones up for at most this long.
constexpr sched::Duration peer_handshake_time = std::chrono::seconds(20);

/// Time a TLS close exchange may take on a socket without a time limit of
/// its own; then the connection is cut.
constexpr sched::Duration tls_close_time = std::chrono::seconds(10);

/// Time the direct connection method waits for one of the peer's
/// endpoints to answer.
constexpr sched::Duration direct_wait = std::chrono::seconds(2);
/// Time limits of the relay road: connecting with TLS, and the relay's
/// answer once the greeting is sent (it answers when both devices are
/// there).
constexpr sched::Duration relay_connect_time = std::chrono::seconds(10);
constexpr sched::Duration relay_answer_time = std::chrono::seconds(30);
/// Longest transaction identifier the relay's greeting can carry.
constexpr std::size_t relay_transaction_bytes = 255;
/// Pauses between the connecting rounds of a peer-to-peer transfer: the
/// first, then doubled each round up to the longest.
constexpr sched::Duration connect_pause_first = std::chrono::milliseconds(250);
constexpr sched::Duration connect_pause_longest = std::chrono::seconds(30);

}  // namespace limits
}  // namespace net
