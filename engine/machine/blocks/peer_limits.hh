#pragma once
// Named limits of the peer transfer machines.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace engine {
namespace machine {
namespace limits {

/// Bytes asked for per block by default, and the largest block size a
/// setting may ask for. With the readers below, 16 MiB are in flight: on
/// a busy machine every hand-over between threads waits its turn for a
/// core, and the blocks in flight hide those waits.
constexpr std::uint64_t block_size = 1024 * 1024;
constexpr std::uint64_t block_size_max = 16 * 1024 * 1024;
/// Block readers of a reception by default, and the most a setting gives.
constexpr std::uint32_t readers = 16;
constexpr std::uint32_t readers_max = 64;
/// Times a reception fetches a sealed block that does not open before it
/// gives the connection up.
constexpr int block_tries = 3;
/// Most files a sender may announce.
constexpr std::uint64_t files_max = 1'000'000;
/// Longest relative path a sender may name, its longest component and its
/// deepest nesting.
constexpr std::size_t path_max = 4096;
constexpr std::size_t component_max = 255;
constexpr std::size_t depth_max = 64;
/// Ranges of one file a sending file source keeps in mind when they were
/// handed out ahead of a gap (more than the blocks in flight at once).
constexpr std::size_t sent_ranges_max = 4096;
/// Files a sending file source keeps open at once.
constexpr std::size_t open_files_max = 20;
/// A reception's record (and a sending file source's snapshot) is saved
/// after this many bytes were written (handed out) or this long after its
/// last save, whichever comes first. A save writes the files that changed
/// since the one before: at loopback speed the period comes first, and a
/// crash loses at most about half a second of the transfer.
constexpr std::uint64_t record_save_bytes = 256 * 1024 * 1024;
constexpr std::chrono::milliseconds record_save_period{500};
/// A reception's record keeps a digest of each piece of this many bytes
/// of what it counts, checked when the record is read back (a block of
/// whole pieces is digested where it is written, not read back); and it
/// syncs at most this many files in one job of a round (each is open
/// meanwhile).
constexpr std::uint64_t piece_bytes = block_size;
constexpr std::size_t synced_files_per_job = 256;
/// A round syncs its files and folders on up to this many threads at
/// once: syncs that wait together share a journal commit, where one after
/// the other each waits for its own.
constexpr std::size_t sync_threads = 32;
/// Rounds of a reception's record keeper (each syncs what was counted,
/// saves the record and places the files that are whole) start at most
/// this often: the files that become whole meanwhile share one, so a
/// folder of small files pays a few syncs, not one per file.
constexpr std::chrono::milliseconds record_round_gap{200};
/// For tests of a crash: set to n, the process kills itself (SIGKILL) right
/// after it renamed its n-th received file into place, before any record
/// says so.
constexpr const char* env_test_kill_after_placing = "TOLVANE_TEST_KILL_AFTER_PLACING";
/// For tests of a crash: set to n, the process kills itself (SIGKILL) right
/// after its n-th partial file appeared under its name, before any record
/// names it.
constexpr const char* env_test_kill_after_creating = "TOLVANE_TEST_KILL_AFTER_CREATING";
/// Room a reception leaves free on its file system: it starts only when
/// what is still to come fits with `room_reserve` to spare, and ends (the
/// transaction canceled with the reason) when, checked after every
/// `room_check_bytes` written, it no longer fits with `room_reserve_while`.
constexpr std::uint64_t room_reserve = 16 * 1024 * 1024;
constexpr std::uint64_t room_reserve_while = 4 * 1024 * 1024;
constexpr std::uint64_t room_check_bytes = 4 * 1024 * 1024;
/// Blocks of at least this many bytes are read, sealed, opened and
/// written on the background pool; smaller ones, where handing them over
/// costs more than the work, on the engine thread.
constexpr std::size_t pool_block_bytes = 64 * 1024;
/// Most blocks a sender answers in one call, and the largest file a
/// reception asks for together with others: the rest of each such file
/// comes in one call with up to blocks_per_call others, at most
/// batch_bytes in all, which saves a call, a frame and a hand-over per
/// small file. The files of the calls in flight are held open while they
/// wait (readers × blocks_per_call at most).
constexpr std::size_t blocks_per_call = 4;
constexpr std::uint64_t batched_file_bytes = 64 * 1024;
constexpr std::uint64_t batch_bytes = 256 * 1024;
/// Folders of a reception kept open at once.
constexpr std::size_t held_folders_max = 16;
/// Longest pause between two questions to the service for the endpoints
/// of a peer that has published none: the pause doubles from a second up
/// to it, so a peer that comes back is found within half a minute, about
/// when the connecting rounds try it again (net::limits::connect_pause_longest).
constexpr std::chrono::seconds endpoint_poll_longest{30};
/// How long the other device of a transfer must stay reported away (by
/// the service's presence news) before the transfer takes the road without
/// it: longer than a notification channel takes to connect again after a
/// drop (10 to 15 s), so that a device reported away and back at once
/// changes nothing. A live connection to the peer is never cut for it.
constexpr std::chrono::seconds peer_away_grace{20};
/// How long a send that only answers may wait for the recipient to connect
/// (the direct and relay roads both failing) before it counts the device
/// away all the same, until the service's news tells of the device again or
/// the stored copy fails; `env_test_unreached_seconds` (tests only) sets it.
constexpr std::chrono::seconds peer_unreached_time{120};
constexpr const char* env_test_unreached_seconds = "TOLVANE_TEST_UNREACHED_SECONDS";
/// Pauses between attempts at the stored copy while the recipient's device
/// is away and an attempt failed (the storage did not answer): doubled from
/// the first up to the longest.
constexpr std::chrono::seconds away_store_pause_first{15};
/// A reception whose stored copy is not complete yet (a block or its list
/// is not there) goes on with the sending device and asks the stored copy
/// again after this pause, whenever nothing came from the device meanwhile,
/// for as long as `stored_copy_wait` from its first miss; the service's
/// news that the copy is stored starts the reading again at any time.
constexpr std::chrono::seconds stored_copy_ask_again{30};
constexpr std::chrono::hours stored_copy_wait{24};
/// A reception told that its stored copy is complete while it counts itself
/// connected reads from the stored copy once nothing came over that
/// connection for this long.
constexpr std::chrono::seconds reception_stalled{10};
constexpr std::chrono::seconds away_store_pause_longest{600};
/// Tries of a free name for a received top-level file or folder.
constexpr std::uint32_t name_tries_max = 100'000;

}  // namespace limits
}  // namespace machine
}  // namespace engine
