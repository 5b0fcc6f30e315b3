#pragma once
// engine/transfer/: transfer buffers in a private directory or the object
// store, and the simulated transfer.
//
// The transfer buffer kept in the service's object store.
#include <memory>

#include "engine/transfer/transfer_buffer.hh"
#include "http/objectstore/client.hh"

namespace engine {
namespace transfer {

/// CloudBuffer keeps a transaction's buffer as objects under the key prefix
/// of the object-store client's credentials: a manifest (JSON: file count,
/// total size, base64 of the raw file list and of the raw key) and one
/// object per chunk, `<file index>_<offset in 20 digits>`. A buffer of
/// sealed blocks names its manifest `_manifest_v2` (its key is the signed
/// statement), so that receivers that cannot open such blocks find none. It owns the
/// client and installs the creator's callback as its `on_error`.
///
///     engine::transfer::CloudBuffer out(std::move(client), id, report, 1, 3, files, key);
///     out.put(0, 0, 3, data);
class CloudBuffer : public TransferBuffer {
 public:
  using ErrorCallback = objectstore::Client::ErrorCallback;

  /// Sender side: uploads the manifest (suspends). InvalidManifest for a
  /// bad file list (nothing uploaded); the store's errors pass.
  CloudBuffer(std::unique_ptr<objectstore::Client> client, const std::string& transaction_id,
              const ErrorCallback& callback, std::uint64_t count, std::uint64_t full_size,
              const FileList& files, const crypto::Bytes& key, bool sealed_blocks = false);
  /// Receiver side: downloads and reads the manifest (suspends), the one
  /// of sealed blocks first.
  /// DataUnavailable when there is none; InvalidManifest when it names
  /// files outside the receiver's directory; the JSON, base64 and binary
  /// readers' errors for a damaged one; the store's other errors pass.
  CloudBuffer(std::unique_ptr<objectstore::Client> client, const std::string& transaction_id,
              const ErrorCallback& callback);
  ~CloudBuffer() override;

  std::uint64_t count() const override { return count_; }
  std::uint64_t full_size() const override { return full_size_; }
  FileList files() const override { return files_; }
  const crypto::Bytes& key() const override { return key_; }
  void put(std::uint32_t file, std::uint64_t offset, std::uint64_t size,
           const vimo::ReadOnlyWeakBuffer& data) override;
  /// DataUnavailable for a chunk the store does not hold; IntegrityError
  /// passes unchanged.
  vimo::Buffer get(std::uint32_t file, std::uint64_t offset) override;

  /// The name of the manifest object.
  static const char* manifest_name(bool sealed_blocks = false);
  objectstore::Client& client() { return *client_; }
  void print(std::ostream& out) const override;

 private:
  std::uint64_t count_ = 0;
  std::uint64_t full_size_ = 0;
  FileList files_;
  crypto::Bytes key_;
  std::unique_ptr<objectstore::Client> client_;
};

}  // namespace transfer
}  // namespace engine
