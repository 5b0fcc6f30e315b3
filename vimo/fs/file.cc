#include "vimo/fs/file.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <limits>

#include <boost/filesystem/exception.hpp>

#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/detail/system_error.hh"

VIMO_LOG_COMPONENT("vimo.fs.File");

namespace vimo {
namespace fs {

namespace {

using detail::throw_system_error;

int open_flags(File::Mode mode) {
  switch (mode) {
    case File::Mode::read:
      return O_RDONLY;
    case File::Mode::write:
      return O_WRONLY | O_CREAT;
    case File::Mode::append:
      return O_WRONLY | O_CREAT | O_APPEND | O_DSYNC;
  }
  return O_RDONLY;
}

Buffer::Size checked_size(std::uint64_t size, const boost::filesystem::path& path) {
  if (size > std::numeric_limits<Buffer::Size>::max())
    throw_system_error(format_string("cannot read %s bytes at once", size), path, EFBIG);
  return static_cast<Buffer::Size>(size);
}

}  // namespace

File::File() : fd_(-1) {}

File::File(const boost::filesystem::path& path, Mode mode) : fd_(-1), path_(path) {
  VIMO_LOG(3, "open %s", path);
  do fd_ = ::open(path.c_str(), open_flags(mode) | O_CLOEXEC, 0666);
  while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw_system_error("unable to open file", path, errno);
}

File::File(File&& other) noexcept : File() { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this == &other) return *this;
  close();
  path_.clear();
  path_.swap(other.path_);
  fd_ = other.fd_;
  other.fd_ = -1;
  return *this;
}

File::~File() { close(); }

void File::close() noexcept {
  if (fd_ >= 0) {
    // close() must not be retried on EINTR on Linux: the descriptor is gone.
    ::close(fd_);
    fd_ = -1;
  }
}

void File::write(const Buffer& data) {
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd_, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_system_error(format_string("wrote %s of %s bytes", written, data.size()), path_, errno);
    }
    written += std::size_t(n);
  }
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0 && errno == ENOENT)
    throw_system_error("file vanished while written", path_, ENOENT);
}

Buffer File::read(std::uint64_t size) {
  Buffer result(checked_size(size, path_));
  std::size_t got = 0;
  while (got < result.size()) {
    const ssize_t n = ::read(fd_, result.data() + got, result.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_system_error(format_string("read %s of %s bytes", got, size), path_, errno);
    }
    if (n == 0) break;
    got += std::size_t(n);
  }
  result.size(Buffer::Size(got));
  return result;
}

Buffer File::read(std::uint64_t offset, std::uint64_t size) {
  if (offset > std::uint64_t(std::numeric_limits<off_t>::max()) ||
      ::lseek(fd_, off_t(offset), SEEK_SET) < 0)
    throw_system_error(format_string("unable to seek to offset %s", offset), path_,
                       offset > std::uint64_t(std::numeric_limits<off_t>::max()) ? EINVAL : errno);
  return read(size);
}

void File::sync() {
  if (::fsync(fd_) != 0) throw_system_error("unable to flush file to disk", path_, errno);
}

void append(const boost::filesystem::path& path, const Buffer& data) {
  File(path, File::Mode::append).write(data);
}

Buffer read(const boost::filesystem::path& path, std::uint64_t offset, std::uint64_t size) {
  return File(path, File::Mode::read).read(offset, size);
}

void resize(const boost::filesystem::path& path, std::uint64_t size) {
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) throw_system_error("unable to open file", path, errno);
  const int status = ::ftruncate(fd, off_t(size));
  const int error = errno;
  ::close(fd);
  if (status != 0)
    throw_system_error(format_string("unable to set the length to %s", size), path, error);
}

}  // namespace fs
}  // namespace vimo
