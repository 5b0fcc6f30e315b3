#pragma once
// How many bytes an input stream still holds, where the stream can tell.
#include <cstdint>
#include <istream>
#include <optional>

namespace vimo {
namespace serialization {
namespace detail {

/// The bytes between the stream's read position and its end, for seekable
/// streams (files, strings); nothing for the others (sockets, pipes). The
/// read position is left where it was.
std::optional<std::uint64_t> bytes_left(std::istream& in);

}  // namespace detail
}  // namespace serialization
}  // namespace vimo
