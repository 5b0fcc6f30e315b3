#pragma once
// Named limits of the peer networking library.
#include <cstddef>

namespace net {
namespace limits {

/// Longest error text a failure answer carries to the peer; the rest is
/// cut (the whole error stays in the local log).
constexpr std::size_t failure_message_bytes = 4096;

}  // namespace limits
}  // namespace net
