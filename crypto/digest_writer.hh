#pragma once
// The digest of an object's raw form, taken as it is written.
#include <cstddef>

#include "crypto/algorithms.hh"
#include "crypto/bytes.hh"
#include "crypto/openssl_handles.hh"
#include "vimo/serialization/binary/object_writer.hh"

namespace crypto {

/// DigestWriter is an ObjectWriter that keeps no copy of what is written
/// to it, only its digest: the digest of a large raw form without the
/// form itself in memory. The bytes are digested in pieces of
/// `piece_bytes`, so that a form written a few bytes at a time costs
/// little more than one written whole.
///
///     DigestWriter digest(DigestAlgorithm::sha256);
///     digest.write_object(set);
///     Bytes d = digest.finish();   // hash(raw_form(set), sha256)
class DigestWriter : public vimo::serialization::ObjectWriter {
 public:
  static constexpr std::size_t piece_bytes = 4096;

  /// Raises crypto::Error when the digest cannot be begun.
  explicit DigestWriter(DigestAlgorithm algorithm);
  ~DigestWriter() override;

  /// The digest of everything written; the writer takes nothing after it.
  /// Raises crypto::Error when OpenSSL fails.
  [[nodiscard]] Bytes finish();

 protected:
  void put(const void* data, std::size_t size) override;

 private:
  void digest_pending();

  MdCtxPtr context_;
  unsigned char pending_[piece_bytes];
  std::size_t pending_size_ = 0;
  bool finished_ = false;
};

}  // namespace crypto
