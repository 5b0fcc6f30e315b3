#include "vimo/fs/atomic_file.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <fstream>

#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/operations.hpp>

#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/detail/system_error.hh"
#include "vimo/fs/path.hh"
#include "vimo/fs/sync.hh"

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

using detail::throw_system_error;

/// The writer's sink: every byte goes to the descriptor, short writes and
/// interruptions retried, failures thrown to the writer.
class DescriptorSink : public DynamicStreamBuffer {
 public:
  DescriptorSink(int fd, const bfs::path& path)
      : DynamicStreamBuffer(write_area), fd_(fd), path_(path) {}

 protected:
  Size read_some(void*, Size) override {
    throw Error("an atomic file's write handle cannot be read");
  }

  void write_some(const void* data, Size size) override {
    auto p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = ::write(fd_, p, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw_system_error("unable to write", path_, errno);
      }
      p += n;
      size -= Size(n);
    }
  }

 private:
  int fd_;
  bfs::path path_;
};

}  // namespace

bfs::path sibling_path(const bfs::path& path, const std::string& suffix) {
  return path.parent_path() / (sibling_mark + path.filename().string() + sibling_mark + suffix);
}

AtomicFile::AtomicFile(const bfs::path& path, Use use)
    : path_(path),
      exists_(false),
      reading_(false),
      writing_(false),
      new_path_(sibling_path(path, new_suffix)),
      old_path_(sibling_path(path, old_suffix)) {
  exists_ = use == Use::read_write && repair();
}

AtomicFile::~AtomicFile() {
  VIMO_ASSERT(!reading_);
  VIMO_ASSERT(!writing_);
}

bool AtomicFile::repair() {
  VIMO_LOG(3, "%s: check for an interrupted replacement", *this);
  if (fs::exists(path_)) {
    VIMO_LOG(3, "%s: present", *this);
    if (fs::exists(new_path_)) {
      VIMO_WARNING("%s: removing new content of a write that did not finish", *this);
      bfs::remove(new_path_);
    }
    if (fs::exists(old_path_)) {
      VIMO_WARNING("%s: removing previous content left by a replacement", *this);
      bfs::remove(old_path_);
    }
    return true;
  }
  if (fs::exists(old_path_)) {
    VIMO_LOG(3, "%s: missing, previous content present", *this);
    VIMO_WARNING(
        "%s: restoring previous content of an interrupted "
        "replacement",
        *this);
    bfs::rename(old_path_, path_);
    if (fs::exists(new_path_)) {
      VIMO_WARNING("%s: removing new content of a write that did not finish", *this);
      bfs::remove(new_path_);
    }
    sync_directory(path_.parent_path());
    return true;
  }
  VIMO_LOG(3, "%s: absent", *this);
  if (fs::exists(new_path_)) {
    VIMO_WARNING("%s: removing new content of a write that did not finish", *this);
    bfs::remove(new_path_);
  }
  return false;
}

void AtomicFile::commit() {
  // The new content is on disk before the rename, which replaces the old
  // in one step: after a crash or a power loss the name holds one of the
  // two. The rename itself reaches the disk with the directory's next
  // commit; a power loss before it leaves the old content.
  VIMO_LOG(3, "%s: move the new content into place", *this);
  bfs::rename(new_path_, path_);
  exists_ = true;
}

ScopedInstance<AtomicFile::ReadHandle> AtomicFile::read() {
  VIMO_LOG_SCOPE(2, "%s: read", *this);
  VIMO_ASSERT(exists_);
  VIMO_ASSERT(!reading_);
  VIMO_ASSERT(!writing_);
  return ScopedInstance<ReadHandle>(this);
}

ScopedInstance<AtomicFile::WriteHandle> AtomicFile::write() {
  VIMO_LOG_SCOPE(2, "%s: write", *this);
  VIMO_ASSERT(!reading_);
  VIMO_ASSERT(!writing_);
  return ScopedInstance<WriteHandle>(this);
}

void AtomicFile::print(std::ostream& out) const { out << "AtomicFile(" << path_ << ")"; }

AtomicFile::ReadHandle::ReadHandle(AtomicFile* file)
    : file_(file), stream_(std::make_unique<std::ifstream>(file->path_.string(), std::ios::in)) {
  // A file gone or unreadable since it was checked is an error, not an
  // empty content.
  if (!static_cast<std::ifstream&>(*stream_).is_open())
    throw_system_error("unable to open for reading", file->path_, errno ? errno : ENOENT);
  file->reading_ = true;
}

AtomicFile::ReadHandle::ReadHandle(ReadHandle&& other)
    : file_(other.file_), stream_(std::move(other.stream_)) {
  other.file_ = nullptr;
}

AtomicFile::ReadHandle::~ReadHandle() {
  if (file_) {
    VIMO_LOG(2, "%s: read done", *file_);
    file_->reading_ = false;
  }
}

std::istream& AtomicFile::ReadHandle::stream() { return *stream_; }

AtomicFile::WriteHandle::WriteHandle(AtomicFile* file)
    : file_(file),
      fd_(-1),
      uncaught_(std::uncaught_exceptions()),
      handled_(std::current_exception()) {
  const auto& path = file->new_path_;
  // Private to the user from the start: state files hold what is theirs.
  do fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw_system_error("unable to create", path, errno);
  if (::fchmod(fd_, 0600) != 0) {
    const int error = errno;
    ::close(fd_);
    ::unlink(path.c_str());
    throw_system_error("unable to restrict", path, error);
  }
  stream_ = std::make_unique<IOStream>(new DescriptorSink(fd_, path));
  file->writing_ = true;
}

AtomicFile::WriteHandle::WriteHandle(WriteHandle&& other)
    : file_(other.file_),
      fd_(other.fd_),
      stream_(std::move(other.stream_)),
      uncaught_(other.uncaught_),
      handled_(other.handled_) {
  other.file_ = nullptr;
  other.fd_ = -1;
}

bool AtomicFile::WriteHandle::failing() const {
  // Destroyed by unwinding, or inside the handler that caught the writer's
  // exception (as the scoped instance does): the content is incomplete.
  const auto handled = std::current_exception();
  return std::uncaught_exceptions() > uncaught_ || (handled && handled != handled_);
}

void AtomicFile::WriteHandle::discard() noexcept {
  try {
    stream_.reset();
  } catch (...) {
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(file_->new_path_.c_str());
}

AtomicFile::WriteHandle::~WriteHandle() noexcept(false) {
  if (!file_) return;
  VIMO_LOG_SCOPE(2, "%s: finish write", *file_);
  file_->writing_ = false;
  if (failing()) {
    VIMO_WARNING("%s: write failed, keeping the previous content", *file_);
    discard();
    return;
  }
  try {
    stream_->close();
    if (::fsync(fd_) != 0) throw_system_error("unable to flush to disk", file_->new_path_, errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw_system_error("unable to close", file_->new_path_, errno);
    stream_.reset();
  } catch (...) {
    VIMO_WARNING("%s: new content incomplete, keeping the previous one: %s", *file_,
                 exception_string());
    discard();
    throw;
  }
  file_->commit();
}

std::ostream& AtomicFile::WriteHandle::stream() { return *stream_; }

}  // namespace fs
}  // namespace vimo
