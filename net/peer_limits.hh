#pragma once
// Named limits of the peer server and its handshake.
#include <cstdint>

#include "sched/duration.hh"

namespace net {
namespace limits {

/// Most bytes a peer's key record may take on the wire. A record is two
/// short texts, a public key and a signature: a few KiB at most, so a peer
/// announcing more is refused before anything is allocated for it.
constexpr std::uint64_t peer_record_bytes = 64 * 1024;

/// Time a whole handshake may take, waiting for another handshake with the
/// same peer included. Incoming handshakes run one after another, so a
/// peer that stops sending holds later ones up for at most this long.
constexpr sched::Duration peer_handshake_time = std::chrono::seconds(20);

}  // namespace limits
}  // namespace net
