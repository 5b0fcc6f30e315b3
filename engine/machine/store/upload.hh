#pragma once
// The upload of everything a transaction sends into the service's storage
// as one object: the single chosen file, or a package of all chosen paths.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "engine/machine/blocks/package_writer.hh"
#include "engine/machine/store/store_access.hh"
#include "http/objectstore/client.hh"
#include "vimo/archive/archive.hh"

namespace engine {
namespace machine {

class MachineTransaction;
class MultipartUpload;
class ResumableUpload;

/// The object's name and whether it is a package (an archive).
struct UploadName {
  std::string name;
  bool packed = false;
};

/// One chosen file is uploaded as itself under its name; one folder as a
/// package named after it ("Photos.zip", "my.album" gives "my.zip",
/// ".config" gives "config.zip"); several paths as "N files.zip".
/// Raises file-system errors of the status query.
UploadName upload_name(const std::vector<std::string>& paths);

/// UploadSettings are the tuning values of an upload.
struct UploadSettings {
  /// Packages above this many bytes are stored without compression.
  std::int64_t package_threshold = 10000000;
  /// Multipart part size; below the store's minimum the minimum is used.
  std::int64_t part_size = 0;
  /// Parts in flight at once.
  std::int32_t workers = 8;
  /// The values of the environment (named in upload.cc), with these
  /// defaults; a value that is not a number is warned about and ignored.
  static UploadSettings from_environment();
};

/// TransactionUpload is one run of the upload of a transaction's chosen
/// paths: it builds the package once (kept ready across restarts through
/// the transaction's flag), asks the location source for the storage, and
/// sends through the multipart protocol (bucket access, resuming the
/// transaction's kept session) or the single-address protocol. A file that
/// is missing, unreadable or changed while it was sent ends the
/// transaction as canceled with that reason (through `cancel`); other
/// errors pass to the caller.
///
/// Engine thread; `run` suspends.
class TransactionUpload {
 public:
  /// Told at the start and the end of every run: bytes sent by the
  /// multipart path, the result (0 success, 2 error, 3 interrupted, 4 ended
  /// before the data moved) and the error text.
  struct Report {
    std::uint64_t bytes = 0;
    std::int32_t result = 4;
    std::string error;
    double seconds = 0;
  };
  using Cancel = std::function<void(const std::string& reason)>;

  TransactionUpload(MachineTransaction& transaction, std::vector<std::string> paths,
                    std::uint64_t total_size, LocationSource source, UploadSettings settings,
                    PackageWriter& writer);
  ~TransactionUpload();

  void run(const Cancel& cancel);
  /// Share uploaded, from 0 to 1.
  float progress() const;

  std::function<void()> on_start;
  std::function<void(const Report&)> on_end;
  /// Told of every failed storage request of the multipart path.
  objectstore::Client::ErrorCallback on_retry;

 private:
  boost::filesystem::path target();
  void send(const boost::filesystem::path& target);

  MachineTransaction& transaction_;
  std::vector<std::string> paths_;
  std::uint64_t total_;
  LocationSource source_;
  UploadSettings settings_;
  PackageWriter& writer_;
  std::unique_ptr<StoreClient> client_;
  std::unique_ptr<MultipartUpload> multipart_;
  std::uint64_t resumable_done_ = 0;
  std::uint64_t resumable_size_ = 0;
  bool resumable_ = false;
  bool complete_ = false;
};

}  // namespace machine
}  // namespace engine
