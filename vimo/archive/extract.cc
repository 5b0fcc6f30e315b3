#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <set>

#include <boost/filesystem/operations.hpp>

#include "vimo/archive/archive.hh"
#include "vimo/archive/decoder.hh"
#include "vimo/archive/handles.hh"
#include "vimo/archive/written.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/limits.hh"

VIMO_LOG_COMPONENT("vimo.archive.extract");

namespace bfs = boost::filesystem;

namespace vimo {
namespace archive {

namespace {

// The end of a tar archive: two blocks of zeros.
constexpr la_int64_t tar_end_marker = 1024;

[[noreturn]] void refuse(const std::string& name, const std::string& why) {
  throw Error(format_string("refusing archive entry \"%s\": %s", name, why));
}

bool ignorable(const bfs::path& component) { return component.empty() || component == "."; }

// A relative path without "..", "." only, or empty components: names that
// stay below the directory they are joined to, taken as written.
bool confined(const bfs::path& name) {
  if (name.empty() || name.has_root_name() || name.has_root_directory()) return false;
  bool any = false;
  for (const auto& component : name) {
    if (component == "..") return false;
    if (!ignorable(component)) any = true;
  }
  return any;
}

// "." or "./": the destination itself.
bool names_the_root(const bfs::path& name) {
  if (name.empty() || name.has_root_name() || name.has_root_directory()) return false;
  return std::all_of(name.begin(), name.end(), ignorable);
}

// Whether a link placed at name (relative to the destination) with this
// target stays inside, whatever the other links of the archive are. Its
// directory and that directory's parents are real directories (nothing is
// written through a link), so climbing from there is climbing on disk;
// after the first name, though, a ".." would climb out of whatever that
// name is, and a link (extracted before or after this one) can be anywhere.
// So a target may climb only at its start, no higher than the destination,
// and then only descend: through links that obey the same rule, it stays
// inside.
bool link_stays_inside(const bfs::path& name, const bfs::path& target) {
  if (target.empty() || target.has_root_name() || target.has_root_directory()) return false;
  int depth = 0;
  for (const auto& component : name.parent_path())
    if (!ignorable(component)) ++depth;
  bool descended = false;
  for (const auto& component : target) {
    if (component == "..") {
      if (descended || --depth < 0) return false;
    } else if (!ignorable(component)) {
      descended = true;
    }
  }
  return true;
}

// Whether a directory on the way from root to name is a link: the entry
// would be written wherever that link leads.
bool passes_through_link(const bfs::path& root, const bfs::path& name) {
  bfs::path at = root;
  for (const auto& component : name.parent_path()) {
    if (ignorable(component)) continue;
    at /= component;
    boost::system::error_code ignored;
    if (bfs::is_symlink(bfs::symlink_status(at, ignored))) return true;
  }
  return false;
}

// Where the link at root/name leads, resolved on disk link by link: false
// when it leaves root, or passes through more links than the bound.
bool resolves_inside(const bfs::path& root, const bfs::path& name) {
  std::vector<bfs::path> at;  // components below root
  for (const auto& component : name.parent_path())
    if (!ignorable(component)) at.push_back(component);
  std::deque<bfs::path> pending;
  unsigned hops = 0;
  auto follow = [&](const bfs::path& link) {
    boost::system::error_code error;
    const bfs::path target = bfs::read_symlink(link, error);
    if (error || target.has_root_name() || target.has_root_directory() ||
        ++hops > limits::archive_link_hops)
      return false;
    pending.insert(pending.begin(), target.begin(), target.end());
    return true;
  };
  bfs::path here = root;
  for (const auto& component : at) here /= component;
  if (!follow(here / name.filename())) return false;
  while (!pending.empty()) {
    const bfs::path component = pending.front();
    pending.pop_front();
    if (ignorable(component)) continue;
    if (component == "..") {
      if (at.empty()) return false;
      at.pop_back();
      continue;
    }
    bfs::path next = root;
    for (const auto& c : at) next /= c;
    next /= component;
    boost::system::error_code ignored;
    if (bfs::is_symlink(bfs::symlink_status(next, ignored))) {
      if (!follow(next)) return false;
      continue;
    }
    at.push_back(component);
  }
  return true;
}

// Only what a sender can make without an external program: tar and zip,
// plain or (decoded by us) gzip or bzip2. Anything else is refused.
void support_formats(struct ::archive* a) {
  check(a, archive_read_support_format_tar(a), ARCHIVE_OK);
  check(a, archive_read_support_format_gnutar(a), ARCHIVE_OK);
  check(a, archive_read_support_format_zip(a), ARCHIVE_OK);
  check(a, archive_read_support_filter_none(a), ARCHIVE_OK);
}

// One extraction: the reader, the disk writer, the counts against the bounds.
class Extraction {
 public:
  Extraction(const bfs::path& archive, const bfs::path& root, const ExtractLimits& limits,
             detail::Written& written)
      : archive_(archive), root_(root), limits_(limits), written_(written) {}

  void run();

 private:
  // Checks a libarchive reading call: a failure of our decoder behind it
  // is raised as itself, any other is damage of the archive.
  void check_read(int status) {
    if (status == ARCHIVE_OK) return;
    if (decoder_) decoder_->rethrow_failure();
    const char* text = archive_error_string(reader_.get());
    throw Damaged(format_string("%s is damaged: %s", archive_, text ? text : "no error text"));
  }
  void entry(struct archive_entry* entry);
  void copy_data(const std::string& name, std::uint64_t declared);
  void check_end();

  const bfs::path archive_;
  const bfs::path root_;
  const ExtractLimits limits_;
  detail::Written& written_;
  Read reader_;
  WriteDisk writer_;
  std::unique_ptr<detail::Decoder> decoder_;
  // Regular files written by this extraction: the only targets a hard link
  // may take, so it cannot reach a file that was there before.
  std::set<bfs::path> extracted_;
  std::vector<bfs::path> links_;
  std::uint64_t entries_ = 0;
  std::uint64_t bytes_ = 0;
};

void Extraction::run() {
  support_formats(reader_.get());
  // Beside our own checks of the names, libarchive refuses to write through
  // a link, to climb with ".." or to replace an existing file. Absolute
  // paths are ours: every target is joined to the destination.
  check(writer_.get(),
        archive_write_disk_set_options(writer_.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                          ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                          ARCHIVE_EXTRACT_NO_OVERWRITE),
        ARCHIVE_OK);
  const detail::Compression compression = detail::compression_of(archive_);
  if (compression == detail::Compression::none) {
    check(reader_.get(),
          archive_read_open_filename(reader_.get(), archive_.c_str(), limits::archive_read_block),
          ARCHIVE_OK);
  } else {
    decoder_ = std::make_unique<detail::Decoder>(archive_, compression);
    const int opened = archive_read_open(reader_.get(), decoder_.get(), nullptr,
                                         &detail::Decoder::read_callback, nullptr);
    if (opened != ARCHIVE_OK) decoder_->rethrow_failure();
    check(reader_.get(), opened, ARCHIVE_OK);
  }
  written_.make_root();
  for (;;) {
    struct archive_entry* header = nullptr;
    const int status = archive_read_next_header(reader_.get(), &header);
    if (status == ARCHIVE_EOF) break;
    check_read(status);
    entry(header);
  }
  check_end();
  if (decoder_) decoder_->finish();
  writer_.close();
  reader_.close();
  // The rules above keep every link inside; what is on disk now is checked
  // once more, link by link, before the extraction counts as done.
  for (const bfs::path& link : links_)
    if (!resolves_inside(root_, link))
      refuse(link.string(), "symbolic link resolving outside the destination");
}

void Extraction::entry(struct archive_entry* entry) {
  if (++entries_ > limits_.entries)
    throw TooLarge(format_string("%s holds more than %s entries", archive_, limits_.entries));
  const char* raw = archive_entry_pathname(entry);
  const std::string name_text = raw ? raw : "";
  const bfs::path name = bfs::path(name_text).lexically_normal();
  const auto type = archive_entry_filetype(entry);
  const char* hardlink = archive_entry_hardlink(entry);
  if (type == AE_IFDIR && !hardlink && names_the_root(bfs::path(name_text))) {
    VIMO_LOG(3, "\"%s\" is the destination itself", name_text);
    return;
  }
  if (!confined(bfs::path(name_text))) refuse(name_text, "absolute or outside the destination");
  if (passes_through_link(root_, name)) refuse(name_text, "it would be written through a link");
  if (hardlink) {
    const bfs::path target = bfs::path(hardlink).lexically_normal();
    if (!confined(bfs::path(hardlink)) || !extracted_.count(target))
      refuse(name_text, "hard link to a file outside this archive");
    archive_entry_copy_hardlink(entry, (root_ / target).c_str());
  } else if (type == AE_IFLNK) {
    const char* target = archive_entry_symlink(entry);
    if (!target || !link_stays_inside(name, target))
      refuse(name_text, "symbolic link leading outside the destination");
  } else if (type != AE_IFREG && type != AE_IFDIR) {
    refuse(name_text, "device, FIFO or socket");
  }
  const bfs::path target = root_ / name;
  boost::system::error_code ignored;
  const auto present = bfs::symlink_status(target, ignored);
  if (bfs::exists(present) && !(type == AE_IFDIR && !hardlink && bfs::is_directory(present)))
    refuse(name_text, "it would replace an existing file");
  const std::uint64_t declared = archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0
                                     ? std::uint64_t(archive_entry_size(entry))
                                     : 0;
  if (declared > limits_.bytes - std::min(bytes_, limits_.bytes))
    throw TooLarge(format_string("%s would write more than %s bytes (at \"%s\")", archive_,
                                 limits_.bytes, name_text));
  VIMO_LOG(2, "extract %s", target);
  written_.before_writing(target);
  archive_entry_copy_pathname(entry, target.c_str());
  check(writer_.get(), archive_write_header(writer_.get(), entry), ARCHIVE_OK);
  copy_data(name_text, declared);
  check(writer_.get(), archive_write_finish_entry(writer_.get()), ARCHIVE_OK);
  if (type == AE_IFREG && !hardlink) extracted_.insert(name);
  if (type == AE_IFLNK && !hardlink) links_.push_back(name);
}

// Copies the entry's data, counting its extent (the end of its last block,
// or its declared size when larger: holes count) against the byte bound.
void Extraction::copy_data(const std::string& name, std::uint64_t declared) {
  std::uint64_t extent = declared;
  for (;;) {
    const void* block;
    size_t size;
    la_int64_t offset;
    const int status = archive_read_data_block(reader_.get(), &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    check_read(status);
    extent = std::max(extent, std::uint64_t(std::max<la_int64_t>(offset, 0)) + size);
    if (extent > limits_.bytes - std::min(bytes_, limits_.bytes))
      throw TooLarge(format_string("%s would write more than %s bytes (at \"%s\")", archive_,
                                   limits_.bytes, name));
    check(writer_.get(), int(archive_write_data_block(writer_.get(), block, size, offset)),
          ARCHIVE_OK);
  }
  bytes_ += extent;
}

// A tar ends with its end marker: without it the archive was cut short
// between two entries, which libarchive takes for a normal end.
void Extraction::check_end() {
  const int format = archive_format(reader_.get());
  if (format == ARCHIVE_FORMAT_EMPTY) throw Damaged(format_string("%s is empty", archive_));
  if ((format & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_TAR) return;
  const la_int64_t end = archive_read_header_position(reader_.get());
  const la_int64_t consumed = archive_filter_bytes(reader_.get(), 0);
  if (consumed - end < tar_end_marker)
    throw Damaged(format_string("%s ends without the end of its tar archive: cut short", archive_));
}

}  // namespace

void extract(const bfs::path& archive, const boost::optional<bfs::path>& destination,
             const ExtractLimits& limits) {
  VIMO_LOG(2, "extract %s", archive);
  // Resolved once: the links on the way to the destination are the user's,
  // and the checks below would otherwise refuse them.
  const bfs::path root =
      bfs::weakly_canonical(destination ? *destination : bfs::absolute(archive).parent_path());
  detail::Written written(root);
  Extraction(archive, root, limits, written).run();
  written.keep();
}

}  // namespace archive
}  // namespace vimo
