#include "vimo/fs/atomic_file.hh"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/operations.hpp>

#include "vimo/assert.hh"
#include "vimo/fs/path.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("vimo.fs.AtomicFile");

namespace bfs = boost::filesystem;

namespace vimo {
namespace fs {

namespace {

constexpr char sibling_mark = '.';
constexpr char new_suffix[] = "new";
constexpr char old_suffix[] = "old";
// Area of the writer's stream buffer: one write call per this many bytes.
constexpr Buffer::Size write_area = 65536;

[[noreturn]] void fail(const std::string& what, const bfs::path& path, int error)
{
  throw bfs::filesystem_error(
    what, path, boost::system::error_code(error, boost::system::system_category()));
}

/// The writer's sink: every byte goes to the descriptor, short writes and
/// interruptions retried, failures thrown to the writer.
class DescriptorSink : public DynamicStreamBuffer
{
public:
  DescriptorSink(int fd, const bfs::path& path)
    : DynamicStreamBuffer(write_area)
    , _fd(fd)
    , _path(path)
  {
  }

protected:
  Size read_some(void*, Size) override
  {
    throw Error("an atomic file's write handle cannot be read");
  }

  void write_some(const void* data, Size size) override
  {
    auto p = static_cast<const char*>(data);
    while (size > 0)
    {
      ssize_t const n = ::write(this->_fd, p, size);
      if (n < 0)
      {
        if (errno == EINTR)
          continue;
        fail("unable to write", this->_path, errno);
      }
      p += n;
      size -= Size(n);
    }
  }

private:
  int _fd;
  bfs::path _path;
};

void sync_directory(const bfs::path& directory)
{
  int const fd = ::open(directory.empty() ? "." : directory.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    fail("unable to open directory to flush it", directory, errno);
  int const status = ::fsync(fd);
  int const error = errno;
  ::close(fd);
  if (status != 0)
    fail("unable to flush directory", directory, error);
}

} // namespace

bfs::path sibling_path(const bfs::path& path, const std::string& suffix)
{
  return path.parent_path() / (sibling_mark + path.filename().string() +
                               sibling_mark + suffix);
}

/*-----------.
| AtomicFile |
`-----------*/

AtomicFile::AtomicFile(const bfs::path& path)
  : _path(path)
  , _exists(false)
  , _reading(false)
  , _writing(false)
  , _new_path(sibling_path(path, new_suffix))
  , _old_path(sibling_path(path, old_suffix))
{
  this->_exists = this->_repair();
}

AtomicFile::~AtomicFile()
{
  VIMO_ASSERT(!this->_reading);
  VIMO_ASSERT(!this->_writing);
}

bool AtomicFile::_repair()
{
  VIMO_LOG(3, "%s: check for an interrupted replacement", *this);
  if (fs::exists(this->_path))
  {
    VIMO_LOG(3, "%s: present", *this);
    if (fs::exists(this->_new_path))
    {
      VIMO_WARNING("%s: removing new content of a write that did not finish",
                   *this);
      bfs::remove(this->_new_path);
    }
    if (fs::exists(this->_old_path))
    {
      VIMO_WARNING("%s: removing previous content left by a replacement",
                   *this);
      bfs::remove(this->_old_path);
    }
    return true;
  }
  if (fs::exists(this->_old_path))
  {
    VIMO_LOG(3, "%s: missing, previous content present", *this);
    VIMO_WARNING("%s: restoring previous content of an interrupted "
                 "replacement", *this);
    bfs::rename(this->_old_path, this->_path);
    if (fs::exists(this->_new_path))
    {
      VIMO_WARNING("%s: removing new content of a write that did not finish",
                   *this);
      bfs::remove(this->_new_path);
    }
    sync_directory(this->_path.parent_path());
    return true;
  }
  VIMO_LOG(3, "%s: absent", *this);
  if (fs::exists(this->_new_path))
  {
    VIMO_WARNING("%s: removing new content of a write that did not finish",
                 *this);
    bfs::remove(this->_new_path);
  }
  return false;
}

void AtomicFile::_commit()
{
  bool const aside = fs::exists(this->_path);
  if (aside)
  {
    VIMO_LOG(3, "%s: set the previous content aside", *this);
    bfs::rename(this->_path, this->_old_path);
  }
  VIMO_LOG(3, "%s: move the new content into place", *this);
  bfs::rename(this->_new_path, this->_path);
  // The renames reach the disk before the previous content goes: after a
  // power loss the directory holds one complete version.
  sync_directory(this->_path.parent_path());
  this->_exists = true;
  if (aside)
  {
    VIMO_LOG(3, "%s: remove the previous content", *this);
    bfs::remove(this->_old_path);
  }
}

ScopedInstance<AtomicFile::ReadHandle> AtomicFile::read()
{
  VIMO_LOG_SCOPE(2, "%s: read", *this);
  VIMO_ASSERT(this->_exists);
  VIMO_ASSERT(!this->_reading);
  VIMO_ASSERT(!this->_writing);
  return ScopedInstance<ReadHandle>(this);
}

ScopedInstance<AtomicFile::WriteHandle> AtomicFile::write()
{
  VIMO_LOG_SCOPE(2, "%s: write", *this);
  VIMO_ASSERT(!this->_reading);
  VIMO_ASSERT(!this->_writing);
  return ScopedInstance<WriteHandle>(this);
}

void AtomicFile::print(std::ostream& out) const
{
  out << "AtomicFile(" << this->_path << ")";
}

/*-----------.
| ReadHandle |
`-----------*/

AtomicFile::ReadHandle::ReadHandle(AtomicFile* file)
  : _file(file)
  , _stream(std::make_unique<std::ifstream>(file->_path.string(), std::ios::in))
{
  file->_reading = true;
}

AtomicFile::ReadHandle::ReadHandle(ReadHandle&& other)
  : _file(other._file)
  , _stream(std::move(other._stream))
{
  other._file = nullptr;
}

AtomicFile::ReadHandle::~ReadHandle()
{
  if (this->_file)
  {
    VIMO_LOG(2, "%s: read done", *this->_file);
    this->_file->_reading = false;
  }
}

std::istream& AtomicFile::ReadHandle::stream()
{
  return *this->_stream;
}

/*------------.
| WriteHandle |
`------------*/

AtomicFile::WriteHandle::WriteHandle(AtomicFile* file)
  : _file(file)
  , _fd(-1)
  , _uncaught(std::uncaught_exceptions())
  , _handled(std::current_exception())
{
  auto const& path = file->_new_path;
  // Private to the user from the start: state files hold what is theirs.
  do
    this->_fd = ::open(path.c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                       0600);
  while (this->_fd < 0 && errno == EINTR);
  if (this->_fd < 0)
    fail("unable to create", path, errno);
  if (::fchmod(this->_fd, 0600) != 0)
  {
    int const error = errno;
    ::close(this->_fd);
    ::unlink(path.c_str());
    fail("unable to restrict", path, error);
  }
  this->_stream = std::make_unique<IOStream>(new DescriptorSink(this->_fd, path));
  file->_writing = true;
}

AtomicFile::WriteHandle::WriteHandle(WriteHandle&& other)
  : _file(other._file)
  , _fd(other._fd)
  , _stream(std::move(other._stream))
  , _uncaught(other._uncaught)
  , _handled(other._handled)
{
  other._file = nullptr;
  other._fd = -1;
}

bool AtomicFile::WriteHandle::_failing() const
{
  // Destroyed by unwinding, or inside the handler that caught the writer's
  // exception (as the scoped instance does): the content is incomplete.
  auto const handled = std::current_exception();
  return std::uncaught_exceptions() > this->_uncaught ||
         (handled && handled != this->_handled);
}

void AtomicFile::WriteHandle::_discard() noexcept
{
  try
  {
    this->_stream.reset();
  }
  catch (...)
  {
  }
  if (this->_fd >= 0)
    ::close(this->_fd);
  this->_fd = -1;
  ::unlink(this->_file->_new_path.c_str());
}

AtomicFile::WriteHandle::~WriteHandle() noexcept(false)
{
  if (!this->_file)
    return;
  VIMO_LOG_SCOPE(2, "%s: finish write", *this->_file);
  this->_file->_writing = false;
  if (this->_failing())
  {
    VIMO_WARNING("%s: write failed, keeping the previous content",
                 *this->_file);
    this->_discard();
    return;
  }
  try
  {
    this->_stream->close();
    if (::fsync(this->_fd) != 0)
      fail("unable to flush to disk", this->_file->_new_path, errno);
    int const fd = this->_fd;
    this->_fd = -1;
    if (::close(fd) != 0)
      fail("unable to close", this->_file->_new_path, errno);
    this->_stream.reset();
  }
  catch (...)
  {
    VIMO_WARNING("%s: new content incomplete, keeping the previous one: %s",
                 *this->_file, exception_string());
    this->_discard();
    throw;
  }
  this->_file->_commit();
}

std::ostream& AtomicFile::WriteHandle::stream()
{
  return *this->_stream;
}

} // namespace fs
} // namespace vimo
