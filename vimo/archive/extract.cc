#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <set>

#include <boost/filesystem/operations.hpp>

#include "vimo/archive/archive.hh"
#include "vimo/archive/handles.hh"
#include "vimo/format.hh"
#include "vimo/limits.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("vimo.archive.extract");

namespace bfs = boost::filesystem;

namespace vimo {
namespace archive {

namespace {

[[noreturn]] void refuse(const std::string& name, const std::string& why) {
  throw Error(format_string("refusing archive entry \"%s\": %s", name, why));
}

// A relative path without "..", "." only, or empty components: names that
// stay below the directory they are joined to, taken as written.
bool confined(const bfs::path& name) {
  if (name.empty() || name.has_root_name() || name.has_root_directory()) return false;
  bool any = false;
  for (const auto& component : name) {
    if (component == "..") return false;
    if (component != "." && !component.empty()) any = true;
  }
  return any;
}

// Where a link placed at name (relative to the destination) leads, without
// resolving anything on disk: false when it leaves the destination.
bool link_stays_inside(const bfs::path& name, const bfs::path& target) {
  if (target.empty() || target.has_root_name() || target.has_root_directory()) return false;
  int depth = 0;
  for (const auto& component : name.parent_path())
    if (component != "." && !component.empty()) ++depth;
  for (const auto& component : target) {
    if (component == "..") {
      if (--depth < 0) return false;
    } else if (component != "." && !component.empty())
      ++depth;
  }
  return true;
}

// Only what a sender can make without an external program: tar and zip,
// gzip, bzip2 or nothing. A filter that libarchive could only run as an
// outside program answers with a warning, which is refused.
void support_formats(struct ::archive* a) {
  check(a, archive_read_support_format_tar(a), ARCHIVE_OK);
  check(a, archive_read_support_format_gnutar(a), ARCHIVE_OK);
  check(a, archive_read_support_format_zip(a), ARCHIVE_OK);
  check(a, archive_read_support_filter_none(a), ARCHIVE_OK);
  check(a, archive_read_support_filter_gzip(a), ARCHIVE_OK);
  check(a, archive_read_support_filter_bzip2(a), ARCHIVE_OK);
}

}  // namespace

void extract(const bfs::path& archive, const boost::optional<bfs::path>& destination) {
  VIMO_LOG(2, "extract %s", archive);
  // Resolved once: the links on the way to the destination are the user's,
  // and libarchive's link check below would otherwise refuse them.
  const bfs::path root =
      bfs::weakly_canonical(destination ? *destination : bfs::absolute(archive).parent_path());
  Read reader;
  WriteDisk writer;
  support_formats(reader.get());
  // Beside our own checks of the names, libarchive refuses to write through
  // a link (so a link extracted first cannot redirect a later entry), to
  // climb with ".." or to replace an existing file. Absolute paths are ours:
  // every target is joined to the destination.
  check(writer.get(),
        archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                         ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                         ARCHIVE_EXTRACT_NO_OVERWRITE),
        ARCHIVE_OK);
  check(reader.get(),
        archive_read_open_filename(reader.get(), archive.c_str(), limits::archive_read_block),
        ARCHIVE_OK);
  // Regular files written by this extraction: the only targets a hard link
  // may take, so it cannot reach a file that was there before.
  std::set<bfs::path> extracted;
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    check(reader.get(), status, ARCHIVE_OK);
    const char* raw = archive_entry_pathname(entry);
    const std::string name_text = raw ? raw : "";
    const bfs::path name = bfs::path(name_text).lexically_normal();
    if (!confined(bfs::path(name_text))) refuse(name_text, "absolute or outside the destination");
    const auto type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    if (hardlink) {
      const bfs::path target = bfs::path(hardlink).lexically_normal();
      if (!confined(bfs::path(hardlink)) || !extracted.count(target))
        refuse(name_text, "hard link to a file outside this archive");
      archive_entry_copy_hardlink(entry, (root / target).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_stays_inside(name, target))
        refuse(name_text, "symbolic link leading outside the destination");
    } else if (type != AE_IFREG && type != AE_IFDIR)
      refuse(name_text, "device, FIFO or socket");
    const bfs::path target = root / name;
    boost::system::error_code ignored;
    const auto present = bfs::symlink_status(target, ignored);
    if (bfs::exists(present) && !(type == AE_IFDIR && !hardlink && bfs::is_directory(present)))
      refuse(name_text, "it would replace an existing file");
    VIMO_LOG(2, "extract %s", target);
    archive_entry_copy_pathname(entry, target.c_str());
    check(writer.get(), archive_write_header(writer.get(), entry), ARCHIVE_OK);
    int copied;
    for (;;) {
      const void* block;
      size_t size;
      la_int64_t offset;
      copied = archive_read_data_block(reader.get(), &block, &size, &offset);
      if (copied == ARCHIVE_EOF) {
        copied = ARCHIVE_OK;
        break;
      }
      if (copied != ARCHIVE_OK) {
        check(reader.get(), copied, ARCHIVE_OK);
      }
      copied = int(archive_write_data_block(writer.get(), block, size, offset));
      if (copied != ARCHIVE_OK) break;
    }
    check(writer.get(), copied, ARCHIVE_OK);
    check(writer.get(), archive_write_finish_entry(writer.get()), ARCHIVE_OK);
    if (type == AE_IFREG && !hardlink) extracted.insert(name);
  }
  writer.close();
  reader.close();
}

}  // namespace archive
}  // namespace vimo
