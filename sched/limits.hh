#pragma once
// Named limits of the coroutine scheduler.

#include <cstddef>
#include <cstdint>

namespace sched {
namespace limits {

/// Stack reserved for each coroutine (guard page below it).
constexpr std::size_t fiber_stack_size = 512 * 1024;
/// Stacks of finished coroutines a scheduler keeps for the next ones.
constexpr std::size_t fiber_stacks_kept = 32;
/// A coroutine with at most this many bytes of stack left counts as low.
constexpr std::ptrdiff_t fiber_stack_low = 8191;
/// While coroutines stay runnable, the loop polls its I/O service after at
/// most this many coroutine steps (and whenever no coroutine is runnable).
constexpr std::uint32_t steps_between_polls = 64;
/// How long long work on a coroutine runs before it gives the thread back
/// for a pass (`WorkSlice`): short beside the waits of the facade and the
/// network, long beside a switch.
constexpr std::int64_t work_slice_us = 20'000;
/// Pool threads a scheduler starts for background jobs unless its owner
/// sets another ceiling: enough for the blocking calls that run at once
/// (hashing, port mapping, file work), few enough that a burst of jobs
/// queues instead of starting a thread each.
constexpr std::size_t background_threads = 16;
/// How long the process waits at its exit for pool threads that their
/// scheduler let go while a blocking call held them (a gateway discovery
/// takes seconds): long enough for most such calls to return, short enough
/// that quitting stays quick.
constexpr std::int64_t strays_wait_at_exit_ms = 1500;
/// A channel holds at most this many items unless its owner lowers it.
constexpr std::uint32_t channel_max_size = 0x7FFFFFFF;

}  // namespace limits
}  // namespace sched
