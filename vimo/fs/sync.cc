#include "vimo/fs/sync.hh"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "vimo/fs/detail/system_error.hh"

namespace vimo {
namespace fs {

void sync_directory(const boost::filesystem::path& directory) {
  const int fd =
      ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) detail::throw_system_error("unable to open directory to flush it", directory, errno);
  const int status = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (status != 0 && error != EINVAL)
    detail::throw_system_error("unable to flush directory", directory, error);
}

}  // namespace fs
}  // namespace vimo
