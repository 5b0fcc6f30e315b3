#pragma once
// Named limits of the HTTP client.

#include <cstddef>

#include "sched/duration.hh"

namespace http {
namespace limits {

/// A streamed request body goes to libcurl in pieces of this size, the size
/// of libcurl's own transfer buffer.
constexpr std::size_t upload_piece_size = 16384;
/// Easy handles a multi driver keeps for later requests once theirs ended:
/// libcurl keeps its buffers in a handle it is given again.
constexpr std::size_t pooled_handles = 32;
/// Idle connections a multi driver keeps open for later requests.
constexpr std::size_t cached_connections = 32;
/// Proxies whose authentication scheme a multi driver remembers.
constexpr std::size_t remembered_proxies = 16;
/// Room libcurl is given for its detailed error text.
constexpr std::size_t error_buffer_size = 256;
/// Received bytes a request holds for a reader of its stream before it pauses
/// the transfer until the reader catches up.
constexpr std::size_t receive_window = 1024 * 1024;
/// A stream read of at least this many bytes that finds nothing received
/// lets libcurl's callback write straight into the reader's memory.
constexpr std::size_t direct_read_minimum = 4096;
/// Bytes libcurl takes from a connection at a time, unless a request's
/// configuration says otherwise: a large download comes in a sixteenth of
/// the pieces (and system calls) of libcurl's own 16 KiB, and a handle kept
/// for later requests keeps its buffer, so small requests pay nothing for it.
constexpr std::size_t receive_buffer_size = 256 * 1024;
/// Response bytes a request keeps in memory, unread, before it fails with
/// `http::TooLargeError`; also the largest body `Request::response` returns.
/// A request's configuration may lower or raise it.
constexpr std::size_t response_max_size = 256 * 1024 * 1024;

/// The stall limit of a request whose configuration names none: a transfer
/// that moves no byte for this long fails, so that a server that accepts and
/// never answers cannot hold a request for ever. Callers lengthen it through
/// `Configuration::stall_timeout`.
constexpr sched::Duration stall_timeout_default = std::chrono::seconds(120);

}  // namespace limits
}  // namespace http
