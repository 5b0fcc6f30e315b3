#pragma once
// The writer of packages (archives of chosen paths): what the storage's
// upload sends as one object, and the archive a folder of links travels in
// to a device.
#include <future>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "vimo/archive/archive.hh"

namespace engine {
namespace machine {

/// Another name for a package entry whose name is taken: "photo (2).jpg"
/// for "photo.jpg", "photo (3).jpg" for "photo (2).jpg".
boost::filesystem::path unique_archive_name(const boost::filesystem::path& path);

/// PackageWriter writes packages on a background thread, one at a time: a
/// writer left running by an interrupted call is waited for before the
/// next starts, and each writes to a temporary name that is renamed into
/// place only once the archive is whole. Engine thread.
class PackageWriter {
 public:
  PackageWriter() = default;
  /// Waits (blocking) for a writer still running.
  ~PackageWriter();
  PackageWriter(const PackageWriter&) = delete;
  PackageWriter& operator=(const PackageWriter&) = delete;
  /// Writes the archive of `items` at `target` (suspends). `stored` keeps
  /// the entries uncompressed (large packages). The archive's errors pass.
  void write(const std::vector<boost::filesystem::path>& items,
             const boost::filesystem::path& target, bool stored);
  /// The same in the archive format `format`.
  void write(const std::vector<boost::filesystem::path>& items,
             const boost::filesystem::path& target, vimo::archive::Format format);

 private:
  std::shared_future<void> running_;
};

}  // namespace machine
}  // namespace engine
