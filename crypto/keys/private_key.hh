#pragma once
// Private keys: a handle owning one polymorphic implementation.

#include <memory>

#include "crypto/bytes.hh"
#include "crypto/keys/key_handle.hh"
#include "crypto/raw_form.hh"
#include "vimo/core/log.hh"

namespace crypto {

/// PrivateKey::Impl is the interface of one kind of private key.
class PrivateKeyImpl : public KeyImplementation<PrivateKeyImpl> {
 public:
  static constexpr const char* handle_name = "private key";
  virtual Bytes decrypt(const Bytes& envelope) const = 0;
  virtual Bytes sign_digest(const Bytes& digest) const = 0;
  virtual Bytes encrypt(const BytesView& data) const = 0;
};

/// PrivateKey decrypts envelopes sealed for its owner, signs data, digests
/// and objects, and seals envelopes the matching public key opens. Its
/// printed form shows only the public numbers; its numbers never reach a
/// log line.
///
///     crypto::Bytes signature = key.sign(crypto::BytesView(message));
class PrivateKey : public KeyHandle<PrivateKeyImpl>,
                   public vimo::serialization::SerializableAdapter<PrivateKey> {
 public:
  using Impl = PrivateKeyImpl;
  static constexpr const char* vimo_log_component = "crypto.PrivateKey";

  PrivateKey();
  explicit PrivateKey(std::unique_ptr<Impl> implementation);
  explicit PrivateKey(Bytes::Blank);
  /// Reads the named-field form (n, e, d: such a key has no primes).
  explicit PrivateKey(vimo::serialization::SerializerIn& input);

  /// Opens an envelope made by the public key's encrypt.
  Bytes decrypt(const Bytes& envelope) const;
  /// Signature of the SHA-256 digest of `data`.
  Bytes sign(const BytesView& data) const;
  /// Signature of `digest` as it is (PKCS #1 v1.5 block type 1, no DigestInfo).
  Bytes sign_digest(const Bytes& digest) const;
  /// An envelope the public key's recover opens.
  Bytes encrypt(const BytesView& data) const;

  /// Signature over the raw forms of `items`, one after the other.
  template <class... T>
  Bytes sign_object(const T&... items) const {
    VIMO_LOG(3, "signing an object");
    return sign(raw_form(items...));
  }

  /// One object of type T read from a decrypted envelope.
  template <class T>
  T decrypt_object(const Bytes& envelope) const {
    VIMO_LOG(3, "decrypting an object of %s bytes", envelope.size());
    return read_plaintext_object<T>(decrypt(envelope));
  }

  bool operator==(const PrivateKey& other) const { return same_key(other); }
  bool operator!=(const PrivateKey& other) const { return !same_key(other); }
  bool operator<(const PrivateKey& other) const { return orders_before(other); }

  /// Named-field form. Writing a private key through a named-field
  /// serializer is refused: its numbers would land in a clear document.
  void serialize(vimo::serialization::Serializer& serializer);
};

}  // namespace crypto

/// The key handle's form (crypto::KeyHandleForm).
template <>
struct vimo::serialization::BinaryForm<crypto::PrivateKey>
    : crypto::KeyHandleForm<crypto::PrivateKey> {};
