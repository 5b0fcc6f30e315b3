#pragma once
// The transfer buffer kept in a directory of the local file system.
#include <string>

#include <boost/filesystem/path.hpp>

#include "engine/transfer/transfer_buffer.hh"

namespace engine {
namespace transfer {

/// The environment variable that, when not empty, makes the transfer
/// machines keep their buffers in directories instead of the object store.
constexpr const char* directory_buffer_variable = "TOLVANE_DIRECTORY_BUFFER";

/// Whether the transfer machines keep their buffers in directories: the
/// selecting variable is set and not empty.
bool directory_buffer_selected();

/// The per-user root of the directory buffers:
/// $TMPDIR (or /tmp) / tolvane-buffers-<uid>. Made with mode 0700 when
/// absent; a root that another user owns, or that others may enter, is
/// refused (vimo::Error).
boost::filesystem::path directory_buffer_root();
/// Makes `root` (mode 0700) when absent and checks it as above.
void prepare_private_root(const boost::filesystem::path& root);

/// DirectoryBuffer keeps a transaction's buffer in root / transaction
/// identifier: four description files (count, total size, file list, key:
/// `keys`, or `key_statement` for a buffer of sealed blocks) and one file
/// per chunk, `<file index>/<offset in 20 digits>`. Chunks are
/// written under a temporary name and renamed into place, so a reader sees
/// whole chunks only. The file work runs on the background pool.
///
///     engine::transfer::DirectoryBuffer out(id, root, 1, 3, {{"a", 3}}, key);
///     out.put(0, 0, 3, data);
///     engine::transfer::DirectoryBuffer in(id, root);   // DataUnavailable if absent
///     vimo::Buffer chunk = in.get(0, 0);
class DirectoryBuffer : public TransferBuffer {
 public:
  /// Creates the buffer of a new transfer (suspends). Raises
  /// InvalidManifest for a bad identifier or file list (nothing written)
  /// and the file system's errors.
  DirectoryBuffer(const std::string& transaction_id, const boost::filesystem::path& root,
                  std::uint64_t count, std::uint64_t full_size, const FileList& files,
                  const crypto::Bytes& key, bool sealed_blocks = false);
  /// Opens the buffer of an existing transfer (suspends): DataUnavailable
  /// when its description is missing or unreadable, InvalidManifest when
  /// it names files outside the receiver's directory.
  DirectoryBuffer(const std::string& transaction_id, const boost::filesystem::path& root);
  ~DirectoryBuffer() override;

  std::uint64_t count() const override { return count_; }
  std::uint64_t full_size() const override { return full_size_; }
  FileList files() const override { return files_; }
  const crypto::Bytes& key() const override { return key_; }
  /// Writes the chunk (suspends); raises the file system's errors.
  void put(std::uint32_t file, std::uint64_t offset, std::uint64_t size,
           const vimo::ReadOnlyWeakBuffer& data) override;
  vimo::Buffer get(std::uint32_t file, std::uint64_t offset) override;

  const boost::filesystem::path& directory() const { return directory_; }
  void print(std::ostream& out) const override;

 private:
  boost::filesystem::path directory_;
  std::uint64_t count_ = 0;
  std::uint64_t full_size_ = 0;
  FileList files_;
  crypto::Bytes key_;
};

}  // namespace transfer
}  // namespace engine
