#pragma once
// crypto/ciphers/: password-based encryption and the transfer blocks' encryption.
// Authenticated encryption of the blocks of a transfer.

#include <cstddef>

#include "crypto/bytes.hh"
#include "crypto/ciphers/secret_key.hh"
#include "crypto/error.hh"
#include "vimo/core/printable.hh"

namespace crypto {

/// AuthenticationError is sealed data that does not open: changed on its
/// way, cut, sealed under another key or for another context.
class AuthenticationError : public Error {
 public:
  explicit AuthenticationError(const std::string& message);
};

/// BlockKey is an AES-256-GCM key derived from a transfer's content key
/// (HKDF-SHA-256 over the content key's password bytes) that seals byte
/// blocks bound to a context: the sealed form is a random 12-byte nonce,
/// the ciphertext and a 16-byte tag over the ciphertext and the context.
/// A block opens only under the same key and context, unchanged.
///
///     crypto::BlockKey key(content_key);
///     crypto::Bytes sealed = key.seal(crypto::BytesView(plain), context);
///     crypto::Bytes again = key.open(crypto::BytesView(sealed), context);
///
/// A value object: copies may seal and open on several threads at once.
/// Wipes its key when it goes.
class BlockKey : public vimo::Printable {
 public:
  static constexpr std::size_t nonce_bytes = 12;
  static constexpr std::size_t tag_bytes = 16;
  /// Bytes the sealed form has beyond the plain bytes.
  static constexpr std::size_t overhead = nonce_bytes + tag_bytes;

  BlockKey();
  explicit BlockKey(const SecretKey& content_key);
  BlockKey(const BlockKey& other);
  BlockKey& operator=(const BlockKey& other);
  ~BlockKey() override;

  /// Seals the `size` plain bytes at `sealed + nonce_bytes` where they lie:
  /// writes the nonce before them and the tag after, so `sealed` must
  /// hold size + overhead bytes. Raises crypto::Error when OpenSSL fails.
  void seal_in_place(unsigned char* sealed, std::size_t size, const BytesView& context) const;
  /// Opens `sealed_size` sealed bytes where they lie: the plain bytes are
  /// then at `sealed + nonce_bytes`; returns their count. Raises
  /// AuthenticationError for bytes that do not open (nothing of them is to
  /// be used then).
  std::size_t open_in_place(unsigned char* sealed, std::size_t sealed_size,
                            const BytesView& context) const;

  Bytes seal(const BytesView& plain, const BytesView& context) const;
  Bytes open(const BytesView& sealed, const BytesView& context) const;

  /// The cipher's name; never the key.
  void print(std::ostream& out) const override;

 private:
  unsigned char key_[32];
  bool set_ = false;
};

}  // namespace crypto
