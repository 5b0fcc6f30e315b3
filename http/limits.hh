#pragma once
// Named limits of the HTTP client.

#include <cstddef>

namespace http {
namespace limits {

/// A streamed request body goes to libcurl in pieces of this size, the size
/// of libcurl's own transfer buffer.
constexpr std::size_t upload_piece_size = 16384;
/// Room libcurl is given for its detailed error text.
constexpr std::size_t error_buffer_size = 256;
/// Response bytes a request keeps in memory, unread, before it fails with
/// `http::TooLargeError`; also the largest body `Request::response` returns.
/// A request's configuration may lower or raise it.
constexpr std::size_t response_max_size = 256 * 1024 * 1024;

}  // namespace limits
}  // namespace http
