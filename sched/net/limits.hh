#pragma once
// Named limits of the scheduler's socket layer.
#include <cstddef>

namespace sched {
namespace limits {
/// Bytes a socket stream keeps while it looks for a delimiter: a peer that
/// never sends one gets a "too large" error instead of all our memory.
constexpr std::size_t receive_buffer_max = 4 * 1024 * 1024;
/// Read and write areas of the network stream buffer.
constexpr std::size_t socket_stream_area = 64 * 1024;
}  // namespace limits
}  // namespace sched
