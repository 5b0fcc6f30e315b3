/*
 * Packs files, links and directory trees into one tar or zip file through libarchive. archive()
 * runs write_archive(), which gives each item a top-level name not used before, walks directories
 * and hands what it finds to add_entry(), and removes the output if an exception gets out.
 * Failures come in two kinds: EntryBroken ends the run, while others are logged and skipped inside
 * the guarded steps when ignore_failure is set. The calls on the writer keep a fixed order: format
 * and filter, open, then header and data per entry, and close.
 */
#include "vimo/archive/archive.hh"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_set>

#include <boost/filesystem/operations.hpp>

#include "vimo/archive/handles.hh"
#include "vimo/bytes/buffer.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/limits.hh"

VIMO_LOG_COMPONENT("vimo.archive");

namespace bfs = boost::filesystem;

namespace vimo {
namespace archive {

namespace {

void apply_format(struct ::archive* a, Format format) {
  switch (format) {
    case Format::zip:
      check(a, archive_write_set_format_zip(a), ARCHIVE_OK);
      return;
    case Format::zip_stored:
      check(a, archive_write_set_format_zip(a), ARCHIVE_OK);
      // Has to follow the call that selects zip, because libarchive accepts this setting only on a
      // zip writer.
      check(a, archive_write_zip_set_compression_store(a), ARCHIVE_OK);
      return;
    case Format::tar_gzip:
      check(a, archive_write_set_format_gnutar(a), ARCHIVE_OK);
      check(a, archive_write_add_filter_gzip(a), ARCHIVE_OK);
      return;
    case Format::tar_bzip2:
      check(a, archive_write_set_format_gnutar(a), ARCHIVE_OK);
      check(a, archive_write_add_filter_bzip2(a), ARCHIVE_OK);
      return;
    case Format::tar:
      check(a, archive_write_set_format_gnutar(a), ARCHIVE_OK);
      return;
  }
  // Each case returns, so only a value outside the enum gets here.
  unreachable();
}

// Owns one file descriptor and closes it once, which is why copying is deleted. A negative value
// is allowed and means there is nothing to close; add_entry() relies on that for links.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  const int fd;
};

// Reads up to size bytes, looping over short reads; 0 at end of file.
std::size_t read_fully(int fd, Byte* data, std::size_t size, const bfs::path& file) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, data + got, size - got);
    if (n < 0) {
      // A signal interrupted the read before it delivered anything, so the same range is asked for
      // again.
      if (errno == EINTR) continue;
      throw EntryBroken(format_string("unable to read %s: %s", file, std::strerror(errno)));
    }
    if (n == 0) break;
    got += std::size_t(n);
  }
  return got;
}

}  // namespace

void add_entry(struct ::archive* writer, const bfs::path& file, const bfs::path& name) {
  VIMO_LOG(2, "add %s as %s", file, name);
  struct stat st;
  // lstat looks at the link itself, and the type test comes before open, which could block on a
  // FIFO.
  if (::lstat(file.c_str(), &st) != 0)
    throw Error(format_string("unable to add %s: %s", file, std::strerror(errno)));
  const bool link = S_ISLNK(st.st_mode);
  if (!link && !S_ISREG(st.st_mode))
    throw Error(format_string("%s is neither a file nor a link", file));
  // The descriptor is opened once: the header's metadata and the data read
  // come from the same file, whatever happens to the path meanwhile.
  Descriptor fd(link ? -1 : ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!link) {
    // fstat overwrites what lstat found, so st now describes the open file even if the path was
    // replaced in between. That is also why the type is tested again below.
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0)
      throw Error(format_string("unable to open %s: %s", file, std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) throw Error(format_string("%s is not a regular file", file));
  }
  Entry entry;
  archive_entry_copy_pathname(entry.get(), name.string().c_str());
  archive_entry_copy_sourcepath(entry.get(), file.c_str());
  ReadDisk disk;
  check(disk.get(), archive_read_disk_set_symlink_physical(disk.get()), ARCHIVE_OK);
  check(disk.get(), archive_read_disk_entry_from_file(disk.get(), entry.get(), fd.fd, &st),
        ARCHIVE_OK);
  // A link carries its target in the header and has no data, so size 0 skips the whole copy below.
  const std::int64_t size = link ? 0 : archive_entry_size(entry.get());
  VIMO_LOG(3, "%s: %s bytes as %s", file, size, name);
  check(writer, archive_write_header(writer, entry.get()), ARCHIVE_OK);
  std::uint64_t offset = 0;
  if (size > 0) {
    Buffer chunk(Buffer::Size(std::min<std::uint64_t>(limits::archive_chunk, std::uint64_t(size))));
    while (offset < std::uint64_t(size)) {
      // The last round asks only for the rest: with a chunk of 1000 and a size of 2500 the reads
      // are 1000, 1000 and 500, at offsets 0, 1000 and 2000.
      const std::size_t want = std::min<std::uint64_t>(chunk.size(), std::uint64_t(size) - offset);
      VIMO_LOG(3, "%s: read %s bytes at %s", file, want, offset);
      const std::size_t got = read_fully(fd.fd, chunk.data(), want, file);
      if (got < want)
        throw EntryBroken(format_string("%s shrank to %s bytes while archived, %s announced", file,
                                        offset + got, size));
      const la_ssize_t written = archive_write_data(writer, chunk.data(), got);
      if (written != la_ssize_t(got))
        throw EntryBroken(format_string(
            "unable to write %s into the archive: %s", file,
            archive_error_string(writer) ? archive_error_string(writer) : "short write"));
      offset += got;
    }
    // All announced bytes are in. One more readable byte means the file grew; a different size or
    // modification time means it was altered during the copy, even if its length fits.
    Byte probe;
    struct stat after;
    if (read_fully(fd.fd, &probe, 1, file) != 0 || ::fstat(fd.fd, &after) != 0 ||
        after.st_size != st.st_size || after.st_mtim.tv_sec != st.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != st.st_mtim.tv_nsec)
      throw EntryBroken(format_string("%s changed while archived", file));
  }
  VIMO_LOG(2, "%s added", file);
}

namespace {
void write_archive(Format format, const std::vector<bfs::path>& items, const bfs::path& output,
                   const std::function<bfs::path(const bfs::path&)>& propose_name,
                   const std::function<bool(const bfs::path&)>& exclude, bool ignore_failure);
}  // namespace

void archive(Format format, const std::vector<bfs::path>& items, const bfs::path& output,
             const std::function<bfs::path(const bfs::path&)>& propose_name,
             const std::function<bool(const bfs::path&)>& exclude, bool ignore_failure) {
  VIMO_LOG(2, "archive into %s", output);
  try {
    write_archive(format, items, output, propose_name, exclude, ignore_failure);
  } catch (...) {
    // A failed archive is no archive: leave nothing that looks like one.
    boost::system::error_code ignored;
    // The error_code overload does not throw, so a failed removal cannot replace the exception
    // being rethrown.
    bfs::remove(output, ignored);
    throw;
  }
}

namespace {

void write_archive(Format format, const std::vector<bfs::path>& items, const bfs::path& output,
                   const std::function<bfs::path(const bfs::path&)>& propose_name,
                   const std::function<bool(const bfs::path&)>& exclude, bool ignore_failure) {
  std::unordered_set<std::string> used;
  Write writer;
  VIMO_LOG(2, "write archive %s", static_cast<const void*>(writer.get()));
  apply_format(writer.get(), format);
  check(writer.get(), archive_write_open_filename(writer.get(), output.c_str()), ARCHIVE_OK);
  // Runs one addition; with ignore_failure a failure that left the archive
  // sound is logged and skipped.
  auto guarded = [&](const bfs::path& path, const std::function<void()>& add) {
    // Handlers are tried in order, so EntryBroken is caught first and passes on whatever
    // ignore_failure says.
    try {
      add();
    } catch (const EntryBroken&) {
      throw;
    } catch (const Exception& e) {
      if (!ignore_failure) throw;
      VIMO_ERROR("leaving %s out of the archive: %s", path, e.what());
    } catch (const bfs::filesystem_error& e) {
      // An unreadable directory or item in the walk.
      if (!ignore_failure) throw Error(format_string("cannot archive %s: %s", path, e.what()));
      VIMO_ERROR("leaving %s out of the archive: %s", path, e.what());
    }
  };
  for (bfs::path item : items) {
    // "dir/" names the directory itself.
    if (item.filename() == "." && item.has_parent_path()) item = item.parent_path();
    bfs::path name = item.filename();
    // Each proposal builds on the previous one until a free name turns up. For x/log and y/log the
    // second finds "log" taken and asks propose_name. Running out of attempts throws outside
    // guarded, so ignore_failure does not skip it.
    for (unsigned attempt = 0; used.count(name.string()); ++attempt) {
      if (attempt >= limits::archive_name_attempts)
        throw Error(format_string("no free name in the archive for %s", item));
      name = propose_name(name);
    }
    // Reserved before the item is added, so the name stays taken even if the item is then skipped.
    used.insert(name.string());
    VIMO_LOG(3, "%s goes in as %s", item, name);
    guarded(item, [&] {
      boost::system::error_code error;
      // status follows links, so a dangling link also reports file_not_found; the symlink_status
      // test keeps it from being treated as missing. An item that is a link to a directory is
      // walked as that directory.
      const auto status = bfs::status(item, error);
      if (status.type() == bfs::file_not_found &&
          !bfs::is_symlink(bfs::symlink_status(item, error)))
        throw Error(format_string("no such file to archive: %s", item));
      if (!bfs::is_directory(status)) {
        if (exclude && exclude(item))
          VIMO_LOG(3, "%s left out", item);
        else
          add_entry(writer.get(), item, name);
        return;
      }
      const auto options = ignore_failure ? bfs::directory_options::skip_permission_denied
                                          : bfs::directory_options::none;
      // An exception from the iterator itself reaches the outer guarded call: with ignore_failure
      // the rest of this item is dropped, while entries already written stay.
      for (bfs::recursive_directory_iterator it(item, options), end; it != end; ++it) {
        const auto& path = it->path();
        // Not the link's target: a link to a directory is stored as a link,
        // like any other, and the walk does not follow it.
        if (bfs::is_directory(it->symlink_status())) continue;
        // Swaps the item's own path for its archive name. With item src/app stored as app2, the
        // path src/app/lib/x.c loses two components and becomes app2/lib/x.c.
        bfs::path entry_name = name;
        auto component = path.begin();
        for (auto skip = item.begin(); skip != item.end(); ++skip) ++component;
        for (; component != path.end(); ++component) entry_name /= *component;
        if (exclude && exclude(path)) {
          VIMO_LOG(3, "%s left out", path);
          continue;
        }
        VIMO_LOG(3, "add %s", path);
        // Guarded once more per file, so one skipped file does not end the walk of its directory.
        guarded(path, [&] { add_entry(writer.get(), path, entry_name); });
      }
    });
  }
  // Closing writes the archive's ending, such as a zip's central directory. It runs within the try
  // of archive(), so an exception here also removes the output.
  writer.close();
}

}  // namespace

}  // namespace archive
}  // namespace vimo
