#pragma once
// Named limits of the object-store client, kept together.

#include <cstddef>
#include <cstdint>

namespace objectstore::limits {

/// XML answers (error documents, upload identifiers, completion results)
/// are refused past this size before they are parsed.
constexpr std::size_t document_size_max = 1 << 20;
/// Listing pages carry up to 1000 keys of up to 1 KiB each, plus markup.
constexpr std::size_t listing_size_max = 8 << 20;
/// Elements nested deeper than this are refused while the answer is read.
constexpr int document_depth_max = 32;
/// Elements and attributes of an answer, counted while it is read: the bytes
/// alone would let a page of empty elements (`<a/>`, four bytes each) make a
/// tree of about 320 bytes of memory per element, 80 times its text. An
/// error document, an upload identifier or a completion result holds a few
/// dozen.
constexpr std::size_t document_elements_max = 4096;
/// A listing page: 1000 keys (or parts) of up to 32 elements each (a store
/// sends about ten); its tree then stays near the size of its text limit.
constexpr std::size_t listing_elements_max = 32 * 1024;

/// Keys per multi-object deletion request.
constexpr std::size_t delete_batch_size = 200;
/// A stored part smaller than this is sent again.
constexpr std::int64_t part_size_min = 5 * 1024 * 1024;

/// Payloads from this size on are digested on a background thread, so
/// that the engine thread goes on with the other transfers meanwhile.
constexpr std::size_t background_digest_bytes = 256 * 1024;

/// Attempts in a row, after which a store error with the immediately
/// retried code is given up.
constexpr int immediate_retries_max = 4;
/// Credential refreshes in a row that the store may reject before a
/// request gives up, so that a store refusing every grant cannot keep a
/// request spinning.
constexpr int refreshes_max = 8;
/// The retry pause stops growing after this many attempts.
constexpr int retry_delay_exponent_max = 8;

}  // namespace objectstore::limits
