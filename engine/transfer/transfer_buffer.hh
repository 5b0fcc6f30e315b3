#pragma once
// The store of one transaction's chunks that both ends of it can reach.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "crypto/bytes.hh"
#include "vimo/buffer.hh"
#include "vimo/exception.hh"
#include "vimo/printable.hh"
#include "vimo/version.hh"

namespace engine {
namespace transfer {

/// The files of a transfer: (relative name, size in bytes), by index.
using FileList = std::vector<std::pair<std::string, std::uint64_t>>;

/// DataUnavailable is data that the store does not hold (yet): a chunk
/// never put, a buffer whose description is missing, or a chunk address
/// outside the transfer's files.
class DataUnavailable : public vimo::Exception {
 public:
  DataUnavailable();
};

/// InvalidManifest is a buffer description that would make the reader
/// write outside its directory: a file name that is absolute, climbs with
/// "..", holds a NUL or a backslash, or is empty; or a transaction
/// identifier that is not made of letters, digits, '-' and '_'.
class InvalidManifest : public vimo::Error {
 public:
  explicit InvalidManifest(const std::string& message);
};

/// Raises InvalidManifest unless `name` is a relative name whose every
/// component stays below the directory it is joined to.
void check_file_name(const std::string& name);
/// Checks the file list of a buffer's manifest: check_file_name for every
/// entry; `count` entries whose sizes add up to `full_size`.
void check_manifest_files(const FileList& files, std::uint64_t count, std::uint64_t full_size);
/// Raises InvalidManifest unless `id` is 1 to limits::transaction_id_bytes
/// letters, digits, '-' or '_'.
void check_transaction_id(const std::string& id);
/// `root` / `name` after check_file_name, checked to lie below `root`.
boost::filesystem::path contained_path(const boost::filesystem::path& root,
                                       const std::string& name);

/// TransferBuffer is the interface of the stores of a transaction's chunks:
/// the sender creates the buffer with the transfer's description and puts
/// chunks, addressed by file index and offset; the receiver opens it,
/// learns the description and gets the chunks. Operations run in
/// coroutines of the engine thread and suspend while the store works.
class TransferBuffer : public vimo::Printable {
 public:
  explicit TransferBuffer(std::string transaction_id);
  ~TransferBuffer() override;
  TransferBuffer(const TransferBuffer&) = delete;
  TransferBuffer& operator=(const TransferBuffer&) = delete;

  virtual std::uint64_t count() const = 0;
  virtual std::uint64_t full_size() const = 0;
  virtual FileList files() const = 0;
  /// The chunk at (file, offset), as `get` returns it (suspends).
  virtual crypto::Bytes read(std::uint32_t file, std::uint64_t offset, std::uint64_t size);
  /// The same; `extra` is the reader's acknowledgement, not used here.
  crypto::Bytes read(std::uint32_t file, std::uint64_t offset, std::uint64_t size,
                     std::uint64_t extra);
  /// The transfer key sealed for the recipient, or, when the blocks are
  /// sealed, the sender's signed statement of it.
  virtual const crypto::Bytes& key() const = 0;
  /// Stores one chunk (suspends); the store's errors are raised.
  virtual void put(std::uint32_t file, std::uint64_t offset, std::uint64_t size,
                   const vimo::ReadOnlyWeakBuffer& data) = 0;
  /// The whole chunk at (file, offset) (suspends); DataUnavailable when the
  /// store does not hold it or the address lies outside the files.
  virtual vimo::Buffer get(std::uint32_t file, std::uint64_t offset) = 0;
  /// The receiver is done with the buffer.
  virtual void end();

  /// The version a buffer reports as its sender's: 0.10.0 for one whose
  /// blocks are sealed with authenticated encryption and whose key is the
  /// sender's signed statement, 0.9.40 for one of blocks encrypted with
  /// the transfer key alone.
  vimo::Version version() const;
  bool sealed_blocks() const { return sealed_blocks_; }
  std::uint64_t file_size(std::uint32_t index) const;
  std::string file_name(std::uint32_t index) const;
  /// Accepted and ignored (only very old senders were told).
  void acknowledge(std::uint64_t) {}

  const std::string& transaction_id() const { return transaction_id_; }
  void print(std::ostream& out) const override;

 protected:
  /// Raises DataUnavailable unless `file` is an index of the list and
  /// `offset` lies within that file (its size itself for an empty file).
  void check_address(std::uint32_t file, std::uint64_t offset) const;
  /// The chunk's name below the buffer: index, separator, the offset in
  /// limits::offset_digits digits.
  static std::string chunk_name(std::uint32_t file, std::uint64_t offset, char separator);

  bool sealed_blocks_ = false;

 private:
  std::string transaction_id_;
};

}  // namespace transfer
}  // namespace engine
