#include "engine/machine/local_copy.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "engine/config/private_files.hh"
#include "sched/core/background.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/sync/scope.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/path.hh"
#include "vimo/lifetime/finally.hh"

VIMO_LOG_COMPONENT("engine.transfer.LocalCopy");

namespace engine {
namespace machine {

namespace bfs = boost::filesystem;

namespace {

/// A file of a kind that is never copied (a socket, a device, a pipe).
class NotCopied : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bfs::path chosen(const std::string& text) {
  bfs::path p(text);
  if (p.filename() == ".") p = p.parent_path();
  return p;
}

bool inside(const bfs::path& path, const bfs::path& folder) {
  const bfs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

/// A descriptor closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  /// Closes it now; false (errno set) when the close reports a failure.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

[[noreturn]] void copy_failed(const char* what, const bfs::path& path) {
  throw std::runtime_error(std::string("cannot ") + what + " " + path.string() + ": " +
                           std::strerror(errno));
}

/// Copies a regular file's bytes into a new file of the same permissions
/// (an existing one is never replaced). Nothing is synced file by file:
/// the copies are read back under the size and time the file source
/// records, so one a crash cut short is refused, not sent.
void copy_bytes(const bfs::path& from, const bfs::path& to) {
  // Not stuck on a pipe put in its place meanwhile: only a file is read.
  const Descriptor in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) copy_failed("read", from);
  struct stat st;
  if (::fstat(in.get(), &st) != 0) copy_failed("read", from);
  if (!S_ISREG(st.st_mode)) throw NotCopied(from.string() + " is not a file, a folder or a link");
  Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777));
  if (out.get() < 0) copy_failed("create", to);
  bool in_kernel = true;
  std::vector<char> buffer;
  for (;;) {
    if (in_kernel) {
      const ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
      if (n > 0) continue;
      if (n == 0) break;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
        copy_failed("copy", from);
      // Across file systems that cannot copy in the kernel: read and write.
      in_kernel = false;
      buffer.resize(1 << 20);
    }
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) copy_failed("read", from);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w =
          ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) copy_failed("write", to);
      done += w;
    }
  }
  if (!out.close()) copy_failed("write", to);
}

/// The regular files of a copy, each from where to where, by the folder
/// they are made in: their bytes are copied once the folders and links
/// that hold them are made.
using FileCopies = std::vector<std::pair<bfs::path, bfs::path>>;
using FolderCopies = std::vector<FileCopies>;

void copy_tree(const bfs::path& from, const bfs::path& to, FolderCopies& folders);

void copy_entry(const bfs::path& from, const bfs::file_status& status, const bfs::path& to,
                FileCopies& files, FolderCopies& folders) {
  if (bfs::is_symlink(status)) {
    bfs::create_symlink(bfs::read_symlink(from), to);
  } else if (bfs::is_directory(status)) {
    copy_tree(from, to, folders);
  } else if (bfs::is_regular_file(status)) {
    files.emplace_back(from, to);
  } else {
    throw NotCopied(from.string() + " is not a file, a folder or a link");
  }
}

void copy_tree(const bfs::path& from, const bfs::path& to, FolderCopies& folders) {
  // The folder itself follows a link (it was chosen); what is below it is
  // copied as it is, links as links. Folders come before their entries,
  // each entry's target is its folder's with the name appended.
  bfs::create_directory(to);
  bfs::permissions(to, bfs::owner_all);
  FileCopies files;
  for (bfs::directory_iterator it(from), end; it != end; ++it) {
    const bfs::path target = to / it->path().filename();
    VIMO_LOG(3, "copying %s to %s", it->path().string(), target.string());
    // The listing looked at the entry already (links not followed).
    copy_entry(it->path(), it->symlink_status(), target, files, folders);
  }
  if (!files.empty()) folders.push_back(std::move(files));
}

/// Copies the files' bytes (`total` in all). On a scheduler, several pool
/// threads copy at once, each taking the next few files of the list in
/// turn, while the calling coroutine waits; elsewhere the calling thread
/// copies them in turn. Raises the first failure; after one, no further
/// file is started.
void copy_files(const FolderCopies& folders, std::uint64_t total) {
  FileCopies files;
  for (const auto& folder : folders) files.insert(files.end(), folder.begin(), folder.end());
  if (files.empty()) return;
  if (!sched::current_scheduler()) {
    for (const auto& f : files) copy_bytes(f.first, f.second);
    return;
  }
  // Shared with the jobs, which may outlive a waiting coroutine that was
  // terminated: they touch nothing else.
  struct Work {
    FileCopies files;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
  };
  auto work = std::make_shared<Work>();
  work->files = std::move(files);
  const std::size_t count = work->files.size();
  const std::uint64_t by_bytes = (total + local_copy_bytes_per_job - 1) / local_copy_bytes_per_job;
  const std::uint64_t by_files = (count + local_copy_files_per_job - 1) / local_copy_files_per_job;
  const std::size_t jobs = static_cast<std::size_t>(std::max<std::uint64_t>(
      1, std::min<std::uint64_t>(local_copy_jobs, std::max(by_bytes, by_files))));
  // A wait cut short (the coroutine terminated) starts no further file.
  vimo::SafeFinally stop([work] { work->failed = true; });
  sched::Scope scope;
  for (std::size_t j = 0; j < jobs; ++j)
    scope.run_background(vimo::format_string("local copy %s", j), [work, count] {
      sched::background([work, count] {
        try {
          for (std::size_t first;
               !work->failed && (first = work->next.fetch_add(local_copy_files_per_take)) < count;)
            for (std::size_t i = first; i < std::min(count, first + local_copy_files_per_take);
                 ++i) {
              if (work->failed) break;
              copy_bytes(work->files[i].first, work->files[i].second);
            }
        } catch (...) {
          work->failed = true;
          throw;
        }
      });
    });
  sched::wait(scope);
}

}  // namespace

bool room_for_copy(std::uint64_t available, std::uint64_t total) {
  // available >= total * 110 / 100, without its overflow.
  return available >= total && available - total >= total / 10;
}

boost::optional<std::vector<std::string>> make_local_copy(const LocalCopySettings& settings,
                                                          const bfs::path& working,
                                                          const std::vector<std::string>& paths,
                                                          std::uint64_t total) {
  if (!settings.enabled) {
    VIMO_LOG(2, "no local copy: switched off");
    return boost::none;
  }
  const std::int64_t limit = settings.limit > 0 ? settings.limit : local_copy_limit_default;
  if (total >= static_cast<std::uint64_t>(limit)) {
    VIMO_LOG(2, "no local copy of %s bytes: the limit is %s", total, limit);
    return boost::none;
  }
  const bfs::path dest = working / local_copy_folder;
  bool copied_before = !paths.empty();
  for (const auto& p : paths) copied_before = copied_before && inside(chosen(p), dest);
  if (copied_before) {
    VIMO_LOG(2, "the local copy in %s was made before", dest.string());
    return paths;
  }
  bool done = false;
  vimo::SafeFinally remove_partial([&] {
    if (done) return;
    boost::system::error_code ignored;
    vimo::fs::make_writable(dest);
    bfs::remove_all(dest, ignored);
  });
  try {
    make_private_directories(working);
    const bfs::space_info space = bfs::space(working);
    if (!room_for_copy(space.available, total)) {
      VIMO_LOG(2, "no local copy of %s bytes: %s bytes available", total, space.available);
      return boost::none;
    }
    // A folder left by a copy that was cut short is made anew.
    boost::system::error_code ignored;
    if (bfs::exists(bfs::symlink_status(dest))) {
      vimo::fs::make_writable(dest);
      bfs::remove_all(dest, ignored);
    }
    VIMO_LOG_SCOPE(2, "copying %s bytes into %s", total, dest.string());
    make_private_directories(dest);
    std::vector<std::string> copies;
    // The chosen files themselves are made in one folder, the copy's.
    FileCopies files;
    FolderCopies folders;
    for (const auto& text : paths) {
      const bfs::path from = chosen(text);
      const bfs::path target = dest / from.filename();
      if (bfs::exists(bfs::symlink_status(target)) ||
          std::any_of(files.begin(), files.end(),
                      [&](const auto& f) { return f.second == target; }))
        throw NotCopied(target.filename().string() + " is chosen twice");
      if (bfs::is_directory(from))
        copy_tree(from, target, folders);
      else if (bfs::is_regular_file(from))
        files.emplace_back(from, target);
      else
        throw NotCopied(from.string() + " is not a file or a folder");
      copies.push_back(target.string());
    }
    if (!files.empty()) folders.push_back(std::move(files));
    copy_files(folders, total);
    done = true;
    return copies;
  } catch (const sched::Terminate&) {
    throw;
  } catch (const std::exception& e) {
    VIMO_WARNING("no local copy, the files are sent from their places: %s", e.what());
    return boost::none;
  }
}

}  // namespace machine
}  // namespace engine
