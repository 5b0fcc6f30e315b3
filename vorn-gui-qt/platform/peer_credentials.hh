#pragma once
// Who is at the other end of a local socket.
#include <sys/types.h>

#include <optional>

namespace vorn {
namespace platform {

/// The user id of the process at the other end of the connected local
/// socket `fd`, as the kernel recorded it when that process connected; none
/// when it cannot be read.
std::optional<uid_t> peer_uid(int fd);

}  // namespace platform
}  // namespace vorn
