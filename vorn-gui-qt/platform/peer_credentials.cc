#include "vorn-gui-qt/platform/peer_credentials.hh"

#include <sys/socket.h>

namespace vorn {
namespace platform {

std::optional<uid_t> peer_uid(int fd) {
  struct ucred credentials {};
  socklen_t size = sizeof credentials;
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      size != sizeof credentials)
    return std::nullopt;
  return credentials.uid;
}

}  // namespace platform
}  // namespace vorn
