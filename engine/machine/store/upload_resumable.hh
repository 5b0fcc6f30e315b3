#pragma once
// The upload of one file to a single resumable address, in large chunks.
#include <cstdint>
#include <functional>
#include <string>

#include <boost/filesystem/path.hpp>

#include "vimo/core/exception.hh"

namespace engine {
namespace machine {

/// ResumableError is an answer of the upload address that cannot be
/// followed: a range that is not a number or lies outside the file.
class ResumableError : public vimo::Error {
 public:
  using vimo::Error::Error;
};

/// ResumableUpload sends one file to an address of the resumable
/// single-address protocol: a status query (an empty PUT whose
/// Content-Range is "bytes */*") tells how much the storage holds, then
/// chunks of store_limits::resumable_chunk bytes follow as PUTs with their
/// Content-Range. A 308 answer's Range header ("bytes=0-N") names the bytes
/// held, and the next chunk starts after them, also when the storage kept
/// less than the chunk sent; 200 or 201 means the object is whole.
/// Transport errors and refused answers are retried without limit after a
/// growing pause (capped at 20 s), each from a new status query; the
/// answers of `refresh_statuses` first ask `refresh` for a new address.
///
/// Engine thread; `run` suspends the calling coroutine.
class ResumableUpload {
 public:
  /// Answers a fresh upload address (suspends).
  using Refresh = std::function<std::string()>;
  /// Told the bytes the storage holds or is being sent.
  using Progress = std::function<void(std::uint64_t done, std::uint64_t size)>;

  ResumableUpload(std::string address, const boost::filesystem::path& file, Refresh refresh,
                  Progress progress = {});

  /// Returns once the storage holds the whole file. Raises file-system
  /// errors and ResumableError.
  void run();

  const std::string& address() const { return address_; }
  /// Status queries sent.
  std::int32_t queries() const { return queries_; }
  /// Bytes sent in chunk bodies.
  std::uint64_t bytes_sent() const { return sent_; }

  /// The statuses after which the address is asked for again.
  static bool refresh_status(std::int32_t status);

 private:
  /// The status query; true when the storage holds the whole object,
  /// else sets `offset_`. Raises transport errors.
  bool query();
  /// One chunk from `offset_`; true when the storage holds the whole
  /// object. Raises transport errors.
  bool send_chunk();
  /// Handles an answer other than 200, 201 or 308: refresh, pause.
  void refused(std::int32_t status, const std::string& body);
  /// Takes the Range header of a 308 as the next offset.
  void take_range(const std::string* range);

  std::string address_;
  boost::filesystem::path file_;
  Refresh refresh_;
  Progress progress_;
  std::uint64_t size_ = 0;
  std::uint64_t offset_ = 0;
  std::int32_t failures_ = 0;
  std::int32_t queries_ = 0;
  std::uint64_t sent_ = 0;
};

}  // namespace machine
}  // namespace engine
