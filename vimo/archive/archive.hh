#pragma once
// vimo/archive/: tar and zip archives: packing, and unpacking that undoes a failed one.
// Packing files and directory trees into tar or zip archives, and unpacking
// archives that come from other devices.

#include <functional>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>

#include "vimo/core/exception.hh"
#include "vimo/limits.hh"

struct archive;

namespace vimo {
namespace archive {

/// The archive kinds, by the values callers pass.
enum class Format {
  zip = 0,
  zip_stored = 1,
  tar_gzip = 2,
  tar_bzip2 = 3,
  tar = 4,
};

/// EntryBroken is the error raised once an entry's header is in the archive
/// but its data cannot follow (the file shrank, grew or failed to read): the
/// archive cannot be mended, so it is never skipped.
class EntryBroken : public Error {
 public:
  using Error::Error;
};

/// Damaged is the error of an archive whose data is cut short or fails its
/// checks (a compressed stream's checksum, a zip entry's CRC, a tar without
/// its end marker).
class Damaged : public Error {
 public:
  using Error::Error;
};

/// TooLarge is the error of an extraction that would pass one of its bounds.
class TooLarge : public Error {
 public:
  using Error::Error;
};

/// ExtractLimits bound what one extraction writes; reaching either stops it
/// with TooLarge.
struct ExtractLimits {
  /// Bytes of all files together, each counted at its full size (holes of
  /// sparse files included).
  std::uint64_t bytes = limits::extract_bytes;
  /// Entries of every kind.
  std::uint64_t entries = limits::extract_entries;
};

/// Writes output, an archive of the given kind holding items. Each item is
/// stored under its file name, or under what propose_name answers while that
/// name is taken; files of a directory item under that name and their
/// relative path (directories get no entry). exclude, when set, leaves out
/// files for which it returns true. With ignore_failure set, a missing or
/// unreadable item is left out instead of failing the archive.
///
/// Only regular files and symbolic links (stored as links) are archived.
/// Each file is read once and its entry holds exactly the size announced in
/// its header.
void archive(
    Format format, const std::vector<boost::filesystem::path>& items,
    const boost::filesystem::path& output,
    const std::function<boost::filesystem::path(const boost::filesystem::path&)>& propose_name,
    const std::function<bool(const boost::filesystem::path&)>& exclude, bool ignore_failure);

/// Unpacks the tar or zip archive (gzip, bzip2 or no compression) into
/// destination, or next to the archive when it is empty; the destination is
/// made when missing. The archive may be hostile: an entry that is absolute,
/// climbs out with "..", would be written through a link, is a link that
/// leads outside (alone or through other links), a device or a FIFO, or
/// would replace an existing file stops the extraction with vimo::Error;
/// damage raises Damaged, passing a bound TooLarge. A failed extraction
/// removes everything it wrote, so the destination is left as it was.
/// The "./" entry of a tar made from inside a folder is the destination
/// itself.
void extract(const boost::filesystem::path& archive,
             const boost::optional<boost::filesystem::path>& destination,
             const ExtractLimits& limits = {});

/// Adds the file on disk under name to an open write archive.
void add_entry(struct ::archive* writer, const boost::filesystem::path& file,
               const boost::filesystem::path& name);

}  // namespace archive
}  // namespace vimo
