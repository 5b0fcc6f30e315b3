#pragma once
// Public keys: a handle owning one polymorphic implementation.

#include <memory>

#include "crypto/bytes.hh"
#include "crypto/keys/key_handle.hh"
#include "crypto/raw_form.hh"
#include "vimo/core/log.hh"

namespace crypto {

/// PublicKey::Impl is the interface of one kind of public key.
class PublicKeyImpl : public KeyImplementation<PublicKeyImpl> {
 public:
  static constexpr const char* handle_name = "public key";
  virtual Bytes encrypt(const BytesView& data) const = 0;
  virtual bool verify(const Bytes& signature, const Bytes& digest) const = 0;
  virtual Bytes recover(const Bytes& data) const = 0;
};

/// PublicKey is a party's public key: it encrypts data only the matching
/// private key reads (as an envelope) and verifies that key's signatures.
/// Copies clone the implementation; a key object is used by one thread at a
/// time, so threads that need a key at once take copies.
///
///     if (!authority.verify(signature, crypto::BytesView(message))) reject();
class PublicKey : public KeyHandle<PublicKeyImpl>,
                  public vimo::serialization::SerializableAdapter<PublicKey> {
 public:
  using Impl = PublicKeyImpl;
  static constexpr const char* vimo_log_component = "crypto.PublicKey";

  /// Empty: every operation but comparison with itself needs a key.
  PublicKey();
  explicit PublicKey(std::unique_ptr<Impl> implementation);
  /// Empty handle that a reader fills.
  explicit PublicKey(Bytes::Blank);
  /// Reads the named-field form; nothing is kept when reading fails.
  explicit PublicKey(vimo::serialization::SerializerIn& input);

  /// An envelope only the matching private key's decrypt opens.
  Bytes encrypt(const BytesView& data) const;
  /// Whether `signature` is the private key's signature of `digest`.
  bool verify_digest(const Bytes& signature, const Bytes& digest) const;
  /// Whether `signature` is the private key's signature of the SHA-256 digest
  /// of `data` (crypto::PrivateKey::sign).
  bool verify(const Bytes& signature, const BytesView& data) const;
  /// Opens an envelope sealed by the private key's encrypt.
  Bytes recover(const Bytes& data) const;

  /// Whether `signature` covers the raw forms of `items`, one after the other.
  template <class... T>
  bool verify_object(const Bytes& signature, const T&... items) const {
    VIMO_LOG(3, "verifying a signature of %s bytes over an object", signature.size());
    return verify(signature, raw_form(items...));
  }

  bool operator==(const PublicKey& other) const { return same_key(other); }
  bool operator!=(const PublicKey& other) const { return !same_key(other); }
  bool operator<(const PublicKey& other) const { return orders_before(other); }

  /// Named-field form: the implementation as a polymorphic member.
  void serialize(vimo::serialization::Serializer& serializer);
};

}  // namespace crypto

/// The key handle's form (crypto::KeyHandleForm).
template <>
struct vimo::serialization::BinaryForm<crypto::PublicKey>
    : crypto::KeyHandleForm<crypto::PublicKey> {};
