#pragma once
// The upload of one file into the object store in parts sent side by side,
// resumable from the parts the store already holds.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>

#include "http/objectstore/client.hh"
#include "vimo/core/exception.hh"

namespace engine {
namespace machine {

/// FileChanged is a file that changed while it was uploaded: a part read
/// shorter than the file's size promised.
class FileChanged : public vimo::Error {
 public:
  using vimo::Error::Error;
};

/// UploadError is a multipart upload the store left unusable: a part
/// answered without ETag however often it was sent, or a part list that is
/// not exactly 1..N before the completion.
class UploadError : public vimo::Error {
 public:
  using vimo::Error::Error;
};

/// UploadSession is what is kept with the transaction so that an
/// interrupted upload continues: the store's upload id with the part size
/// and the identity (name, size, modification time) of the file it belongs
/// to. Its text form is a small JSON object.
struct UploadSession {
  std::string upload_id;
  std::uint64_t part_size = 0;
  std::string identity;

  std::string text() const;
  /// The session of a text; none for a text that is not one (an id kept by
  /// an older version, or damage): the upload then starts afresh.
  static boost::optional<UploadSession> parse(const std::string& text);
};

/// The part size for a file of `size` bytes: the setting when it is at
/// least the store's minimum, else the minimum, raised so that the file
/// has at most store_limits::part_count_divisor + 1 parts.
std::uint64_t part_size_for(std::uint64_t size, std::int64_t setting);

/// The content type of an object named `name`, by its extension (exact
/// case); a fixed default for the others.
std::string content_type_for(const std::string& name);

/// MultipartUpload sends one file to the store as the object named after
/// its file name. Parts go out from `workers` coroutines at once (at least
/// one); each part is read on a background thread. A kept session whose
/// file and part size still match continues with the parts the store
/// lists; a session the store no longer knows, or one of another file,
/// starts a fresh upload. The session is saved as soon as the store opened
/// the upload and cleared once it completed. A 0-byte file is stored as one
/// empty object.
///
///     MultipartUpload upload(client, file, transaction.upload_session, save, 0, 8);
///     upload.run();   // suspends
///
/// Engine thread; `run` suspends the calling coroutine.
class MultipartUpload {
 public:
  using SaveSession = std::function<void(const boost::optional<std::string>&)>;

  MultipartUpload(objectstore::Client& client, const boost::filesystem::path& file,
                  const boost::optional<std::string>& session, SaveSession save,
                  std::int64_t part_size_setting, std::int32_t workers);

  /// Uploads what the store does not hold yet, then completes the object.
  /// FileChanged, UploadError, the store's errors and file-system errors
  /// are raised; the session is kept for a later run.
  void run();

  /// Share of the file in the store, from 0 to 1.
  float progress() const;
  /// Bytes sent by this run.
  std::uint64_t bytes() const { return bytes_; }
  std::int32_t part_count() const { return count_; }
  std::uint64_t part_size() const { return chunk_; }
  /// Parts the store already held when this run started.
  std::size_t parts_listed() const { return listed_; }

  /// Told the index of every part once the store holds it.
  std::function<void(std::int32_t index)> on_part;

 private:
  void open_session();
  void worker();
  std::string send_part(std::int32_t index, const vimo::Buffer& data);

  objectstore::Client& client_;
  boost::filesystem::path file_;
  boost::optional<std::string> kept_;
  SaveSession save_;
  std::int32_t workers_;
  std::string key_;
  std::uint64_t size_ = 0;
  std::uint64_t chunk_ = 0;
  std::int32_t count_ = 0;
  std::string identity_;
  std::string upload_id_;
  /// Part index to ETag, listed and sent.
  std::map<std::int32_t, std::string> parts_;
  std::int32_t next_ = 0;
  std::size_t listed_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t stored_bytes_ = 0;
  /// Bytes of the parts in flight, by index.
  std::map<std::int32_t, std::uint64_t> in_flight_;
};

}  // namespace machine
}  // namespace engine
