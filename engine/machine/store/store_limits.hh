#pragma once
// Named limits of the uploads into and downloads from the service's storage.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace engine {
namespace machine {
namespace store_limits {

/// Smallest multipart part but the last; the store refuses smaller ones.
constexpr std::uint64_t part_size_min = 5 * 1024 * 1024;
/// A file is cut into at most this many parts plus one: larger files get
/// larger parts.
constexpr std::uint64_t part_count_divisor = 9500;
/// Parts of a multipart upload sent at once unless a setting says otherwise.
constexpr std::int32_t upload_workers_default = 8;
/// Attempts at a part whose answer carries no ETag before the upload fails.
constexpr int empty_etag_attempts = 3;

/// Bytes per request of the single-address upload.
constexpr std::uint64_t resumable_chunk = 13107200;
/// Time limit of the single-address status query, in seconds.
constexpr std::int32_t status_query_seconds = 30;
/// Stall limit of a chunk request and of a download, in seconds.
constexpr std::int32_t upload_stall_seconds = 30;
constexpr std::int32_t download_stall_seconds = 60;

/// Bytes a download gathers before it writes them to the disk.
constexpr std::uint64_t download_write_bytes = 1024 * 1024;
/// Bytes a download takes from its connection at a time.
constexpr std::size_t download_receive_bytes = 128 * 1024;
/// Longest answer body kept for an error message.
constexpr std::uint64_t error_body_bytes = 4096;

/// Retry pause after n failures: base^n times the unit, at most the cap.
constexpr double retry_base = 1.5;
constexpr std::int64_t retry_unit_ms = 100;
constexpr std::int64_t retry_cap_ms = 20000;

/// Pauses between the questions to the service for the stored copy's
/// access while its answers fail in a way that may pass (no answer, a
/// malformed one, a fault of the service): a second, doubled after every
/// failure up to ten minutes. The transfer asks as long as it lives, a
/// service that recovers is asked again within twice its outage, and one
/// that stays down costs a request every ten minutes.
constexpr std::chrono::seconds access_retry_first{1};
constexpr std::chrono::seconds access_retry_longest{600};

}  // namespace store_limits
}  // namespace machine
}  // namespace engine
