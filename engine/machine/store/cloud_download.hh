#pragma once
// engine/machine/store/: the road through the service's storage: uploads,
// downloads, access, the link and storage machines, the peer store road.
//
// The download of a transaction's stored object from the service's storage
// into the download directory, resumable across attempts and restarts.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>

#include "http/request/request.hh"
#include "vimo/core/exception.hh"

namespace engine {
namespace machine {

/// NameRefused is a file name from outside that would not stay one plain
/// name inside the destination folder.
class NameRefused : public vimo::Error {
 public:
  using vimo::Error::Error;
};

/// DownloadRefused is an answer of the storage that cannot be the object
/// asked for: an error status, or a range that does not start where the
/// file on disk ends.
class DownloadRefused : public vimo::Error {
 public:
  using vimo::Error::Error;
};

/// The file name a download URL names: the last path component of the URL
/// without its query, %-decoded, and of that the part after its last '/'.
/// NameRefused when it is empty, ".", "..", longer than a file name may be,
/// or holds a backslash or a control character.
std::string name_from_url(const std::string& url);

/// Raises NameRefused unless `name` is one plain file name.
void check_plain_name(const std::string& name);

/// `directory` / `name` when nothing is there (links count), else the first
/// free "stem (n)extension" from 1 on. Raises NameRefused after
/// store_limits' bound of tries.
boost::filesystem::path unique_destination(const boost::filesystem::path& directory,
                                           const std::string& name);

/// CloudDownload fetches one URL into a file of the download directory.
/// The destination is chosen once, from the URL's name, and kept in the
/// download record in the transaction's working directory, so that every
/// attempt, also after a restart, continues the same file: each attempt
/// asks for the bytes after those on disk. A 200 answer to that ranged
/// request rewrites the file from its start; a 416 when the file already
/// holds the whole object completes. Transport errors are retried without
/// limit after a growing pause (capped at 20 s).
///
///     CloudDownload download(url, downloads, boost::none, working / "download.json");
///     download.prepare();
///     download.run();   // suspends
///
/// Engine thread; `prepare` and `run` may suspend.
class CloudDownload {
 public:
  /// One attempt's end: bytes received, the error text (empty on success),
  /// and whether it succeeded.
  struct Attempt {
    std::uint64_t bytes = 0;
    bool success = false;
    std::string error;
  };
  using AttemptHook = std::function<void(const Attempt&)>;

  CloudDownload(std::string url, boost::filesystem::path download_directory,
                boost::optional<std::string> subfolder, boost::filesystem::path record_path);

  /// Reads the download record, or chooses the destination and writes it.
  /// NameRefused for a hostile URL name; the record's errors pass.
  void prepare();
  /// Downloads until the file is whole. Raises DownloadRefused and the
  /// file system's errors; sched::Terminate passes.
  void run();
  /// Unpacks the downloaded archive beside it: each entry of its top level
  /// lands in the archive's folder under its own name (a clash is numbered,
  /// "album (1)"), as the files would have come one by one; records that it
  /// did and removes the archive. A recorded unpacking is not done again;
  /// one cut short goes on where it stopped.
  void unpack();

  const boost::filesystem::path& destination() const { return destination_; }
  /// The folder the archive's entries went to, once they have.
  const boost::optional<boost::filesystem::path>& unpacked() const { return unpacked_; }
  /// Bytes held, from 0 to 1 of the announced size.
  float progress() const;
  std::int32_t attempts() const { return attempts_; }

  AttemptHook on_attempt_start;
  AttemptHook on_attempt_end;

 private:
  /// One attempt; true when the file is whole.
  bool attempt(Attempt& report);
  void write_record();

  std::string url_;
  boost::filesystem::path directory_;
  boost::optional<std::string> subfolder_;
  boost::filesystem::path record_path_;
  boost::filesystem::path destination_;
  boost::optional<boost::filesystem::path> unpacked_;
  /// The unpacking folder's name beside the archive, and whether the
  /// archive is out in it.
  std::string staging_;
  bool staged_ = false;
  std::uint64_t held_ = 0;
  std::uint64_t total_ = 0;
  std::int32_t attempts_ = 0;
};

}  // namespace machine
}  // namespace engine
