#pragma once
// Named limits of the scheduler's socket layer.
#include <chrono>
#include <cstddef>

namespace sched {
namespace limits {
/// Bytes a socket stream keeps while it looks for a delimiter: a peer that
/// never sends one gets a "too large" error instead of all our memory.
constexpr std::size_t receive_buffer_max = 4 * 1024 * 1024;
/// Read and write areas of the network stream buffer.
constexpr std::size_t socket_stream_area = 64 * 1024;
/// How long a write on the background pool waits for room in the system's
/// send buffer before it gives its thread back (the writing coroutine then
/// waits for room on the I/O service, within the socket's write limit): a
/// peer that reads keeps up within it, while peers that stop reading cost
/// the pool no thread for longer, however many there are.
constexpr std::chrono::milliseconds pool_write_hold{100};
}  // namespace limits
}  // namespace sched
