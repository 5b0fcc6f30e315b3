#include "vimo/fs/file.hh"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/exception.hpp>

#include "vimo/format.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("vimo.fs.File");

namespace vimo {
namespace fs {

namespace {

[[noreturn]] void fail(const std::string& what,
                       const boost::filesystem::path& path, int error)
{
  throw boost::filesystem::filesystem_error(
    what, path, boost::system::error_code(error, boost::system::system_category()));
}

int open_flags(File::Mode mode)
{
  switch (mode)
  {
  case File::Mode::read:
    return O_RDONLY;
  case File::Mode::write:
    return O_WRONLY | O_CREAT;
  case File::Mode::append:
    return O_WRONLY | O_CREAT | O_APPEND | O_DSYNC;
  }
  return O_RDONLY;
}

Buffer::Size checked_size(std::uint64_t size, const boost::filesystem::path& path)
{
  if (size > std::numeric_limits<Buffer::Size>::max())
    fail(format_string("cannot read %s bytes at once", size), path, EFBIG);
  return static_cast<Buffer::Size>(size);
}

} // namespace

File::File()
  : _fd(-1)
{
}

File::File(const boost::filesystem::path& path, Mode mode)
  : _fd(-1)
  , _path(path)
{
  VIMO_LOG(3, "open %s", path);
  do
    this->_fd = ::open(path.c_str(), open_flags(mode) | O_CLOEXEC, 0666);
  while (this->_fd < 0 && errno == EINTR);
  if (this->_fd < 0)
    fail("unable to open file", path, errno);
}

File::File(File&& other) noexcept
  : File()
{
  *this = std::move(other);
}

File& File::operator=(File&& other) noexcept
{
  if (this == &other)
    return *this;
  this->_close();
  this->_path.clear();
  this->_path.swap(other._path);
  this->_fd = other._fd;
  other._fd = -1;
  return *this;
}

File::~File()
{
  this->_close();
}

void File::_close() noexcept
{
  if (this->_fd >= 0)
  {
    // close() must not be retried on EINTR on Linux: the descriptor is gone.
    ::close(this->_fd);
    this->_fd = -1;
  }
}

void File::write(const Buffer& data)
{
  std::size_t written = 0;
  while (written < data.size())
  {
    ssize_t const n =
      ::write(this->_fd, data.data() + written, data.size() - written);
    if (n < 0)
    {
      if (errno == EINTR)
        continue;
      fail(format_string("wrote %s of %s bytes", written, data.size()),
           this->_path, errno);
    }
    written += std::size_t(n);
  }
  struct stat st;
  if (::stat(this->_path.c_str(), &st) != 0 && errno == ENOENT)
    fail("file vanished while written", this->_path, ENOENT);
}

Buffer File::read(std::uint64_t size)
{
  Buffer result(checked_size(size, this->_path));
  std::size_t got = 0;
  while (got < result.size())
  {
    ssize_t const n = ::read(this->_fd, result.data() + got, result.size() - got);
    if (n < 0)
    {
      if (errno == EINTR)
        continue;
      fail(format_string("read %s of %s bytes", got, size), this->_path, errno);
    }
    if (n == 0)
      break;
    got += std::size_t(n);
  }
  result.size(Buffer::Size(got));
  return result;
}

Buffer File::read(std::uint64_t offset, std::uint64_t size)
{
  if (offset > std::uint64_t(std::numeric_limits<off_t>::max()) ||
      ::lseek(this->_fd, off_t(offset), SEEK_SET) < 0)
    fail(format_string("unable to seek to offset %s", offset), this->_path,
         offset > std::uint64_t(std::numeric_limits<off_t>::max()) ? EINVAL
                                                                   : errno);
  return this->read(size);
}

void File::sync()
{
  if (::fsync(this->_fd) != 0)
    fail("unable to flush file to disk", this->_path, errno);
}

void append(const boost::filesystem::path& path, const Buffer& data)
{
  File(path, File::Mode::append).write(data);
}

Buffer read(const boost::filesystem::path& path, std::uint64_t offset,
            std::uint64_t size)
{
  return File(path, File::Mode::read).read(offset, size);
}

void resize(const boost::filesystem::path& path, std::uint64_t size)
{
  int fd;
  do
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    fail("unable to open file", path, errno);
  int const status = ::ftruncate(fd, off_t(size));
  int const error = errno;
  ::close(fd);
  if (status != 0)
    fail(format_string("unable to set the length to %s", size), path, error);
}

} // namespace fs
} // namespace vimo
