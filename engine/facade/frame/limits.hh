#pragma once
// Named limits of the facade.
#include <cstddef>
#include <cstdint>

namespace engine {
namespace api {
namespace limits {

/// How long an entry the interface calls on its own thread waits for the
/// engine thread (and so for the service), however busy that thread is:
/// after it, the entry fails with -2.
constexpr std::int64_t brief_wait_us = 5'000'000;
/// How long before that the engine thread ends an action still under way,
/// so that its caller hears of a slow service as such, ended, and of a busy
/// engine thread only when that thread could not end it in time.
constexpr std::int64_t brief_end_margin_us = 250'000;
/// How long the interface waits for a sign-out (or the end of a sign-in
/// under way) before it goes on without it: longer than the engine's own
/// wait for the service's confirmation, so a service that does not answer
/// is given up by the engine itself; the sign-out finishes on the engine
/// thread either way.
constexpr std::int64_t sign_out_wait_us = 1'700'000;
/// How long the interface, as it goes, waits for the engine to end the
/// calls of its workers that are under way.
constexpr std::int64_t close_wait_us = 250'000;
/// Longest text an entry accepts; a longer one is refused with -3.
constexpr std::size_t text_bytes_max = 64 * 1024;
/// Largest account picture an entry uploads.
constexpr std::size_t picture_bytes = 4 * 1024 * 1024;
/// Most identifiers one users_by_ids asks for, and most records (and texts
/// in them) one post_records sends.
constexpr std::size_t identifiers_max = 1000;
constexpr std::size_t records_max = 1000;
constexpr std::size_t record_texts_max = 10000;
/// Most threads whose latest failed entry is remembered for last_refusal.
constexpr std::size_t refusals_max = 256;

}  // namespace limits
}  // namespace api
}  // namespace engine
