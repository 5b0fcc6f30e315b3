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

/// Frames of at least this many bytes have their digests taken on the
/// background pool instead of the coroutine's thread: below it, handing
/// the work over costs more than it saves.
constexpr std::size_t pool_digest_bytes = 64 * 1024;

/// Frames of at least this many bytes are written to a socket from the
/// background pool (net::Socket::write_from_pool): the copy into the
/// system, on loopback the peer's whole receiving side too, then leaves
/// the engine thread free. Below it, handing over costs more.
constexpr std::size_t pool_write_bytes = 256 * 1024;
/// First area a packet being written gets; later areas double the block.
constexpr std::size_t packet_first_area = 1024;
/// Packet blocks of at least `kept_block_min` bytes are kept for the next
/// packets when dropped (see block_cache.hh), up to `kept_block_bytes` in
/// all for the process: room for the blocks a transfer keeps in flight.
constexpr std::size_t kept_block_min = 256 * 1024;
constexpr std::size_t kept_block_bytes = 32 * 1024 * 1024;

/// Bytes an answer takes beyond its result's own bytes, at most: the
/// success marker, an object's tag and a 64-bit length.
constexpr std::size_t answer_framing_bytes = 32;

/// Calls of the peer a concurrent serve loop runs at once; the next waits
/// (unaccepted) until one has been answered.
constexpr std::size_t served_calls_max = 32;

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

/// Time one handshake may take, waiting for another handshake with the
/// same peer included. Each incoming handshake runs in its own coroutine,
/// so a peer that stops sending holds up nobody but itself.
constexpr sched::Duration peer_handshake_time = std::chrono::seconds(20);
/// Incoming handshakes in progress at once; past it the server stops
/// accepting (the system's backlog holds the rest) until one ends.
constexpr std::size_t peer_handshakes_max = 64;
/// Incoming handshakes in progress at once from one remote address; a
/// connection past it is closed at once.
constexpr std::size_t peer_handshakes_per_address_max = 8;
/// Pause after a failed accept (no descriptors left, for example) before
/// the server tries again.
constexpr sched::Duration peer_accept_retry_time = std::chrono::milliseconds(500);
/// How long an authenticated incoming connection waits for its transfer to
/// take it; past it the server closes it, and the peer dials again.
constexpr sched::Duration peer_queue_time = std::chrono::seconds(20);
/// Bytes of the challenge each side of a handshake sends.
constexpr std::size_t peer_challenge_bytes = 32;
/// Most bytes a challenge or a proof (a signature) may take on the wire:
/// an RSA signature of the largest key we accept, with its framing.
constexpr std::uint64_t peer_proof_bytes = 4096;

/// Time a frame's bytes may stop coming once the frame has begun: a frame
/// that announces a payload and never sends it is cut off then. Between
/// frames a connection may stay quiet as long as it likes.
constexpr sched::Duration frame_idle_time = std::chrono::seconds(60);

/// Time a remote procedure call waits for its answer from the moment it
/// went out, whatever else the connection carries (a peer that keeps the
/// connection busy yet never answers is given up as surely as a silent
/// one), counted anew each time an earlier call of ours is answered. A
/// minute: once the answers before it came, a block of 1 MiB (the usual
/// size) then needs 17 KiB/s, one of 16 MiB (the most a setting asks for)
/// 280 KiB/s, and a peer that serves us nothing holds a call a minute. The
/// master election waits for the peer's draw for its own limit.
constexpr sched::Duration call_time = std::chrono::seconds(60);
constexpr sched::Duration election_time = std::chrono::seconds(20);

/// Time a write to a peer may go on without the peer taking a byte: then
/// the connection is cut. As long as a call waits for its answer: a peer
/// that stops reading is as dead as one that stops answering. A write on
/// the background pool gives its thread back meanwhile, so peers that stop
/// reading hold up nobody else.
constexpr sched::Duration write_time = std::chrono::seconds(60);

/// Bytes a channel multiplexer keeps queued for its channels (packets the
/// peer sent that nobody read yet); a peer that sends more is cut off with
/// a protocol error. Room for two of the largest frames.
constexpr std::uint64_t mux_queued_bytes_max = 2ull * frame_payload_max;

/// Time a TLS close exchange may take on a socket without a time limit of
/// its own; then the connection is cut.
constexpr sched::Duration tls_close_time = std::chrono::seconds(10);

/// Time the direct connection method waits for one of the peer's
/// endpoints to answer.
constexpr sched::Duration direct_wait = std::chrono::seconds(2);
/// Pause before an endpoint that answered for another transfer is dialled
/// again within direct_wait: the device is there, and the server of this
/// transfer may not be there yet (the peer's transfer starts a little
/// after its offer reached this device).
constexpr sched::Duration other_transfer_pause = std::chrono::milliseconds(250);
/// Time the direct connection method waits in all for a device that
/// answered for another transfer: its server for this one comes when its
/// side of the transfer starts, seconds later on a busy device.
constexpr sched::Duration other_transfer_wait = std::chrono::seconds(15);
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
/// While no peer has come, this device's endpoints are published again
/// after these pauses (the first, then doubled up to the longest): the
/// service may have lost them (a restart, an answer that said it took them
/// when it did not), and the peer finds them only there.
constexpr sched::Duration republish_pause_first = std::chrono::seconds(5);
constexpr sched::Duration republish_pause_longest = std::chrono::seconds(60);

}  // namespace limits
}  // namespace net
