#pragma once
// Private keys: a handle owning one polymorphic implementation.

#include <memory>

#include "crypto/algorithms.hh"
#include "crypto/bytes.hh"
#include "crypto/keys/registry.hh"
#include "crypto/raw_form.hh"
#include "vimo/core/log.hh"
#include "vimo/core/printable.hh"
#include "vimo/serialization/binary/streams/serializable.hh"
#include "vimo/serialization/serializer.hh"

namespace crypto {

/// PrivateKey decrypts envelopes sealed for its owner, signs data, digests
/// and objects, and seals envelopes the matching public key opens. Its
/// printed form shows only the public numbers; its numbers never reach a
/// log line.
///
///     crypto::Bytes signature = key.sign(crypto::BytesView(message));
class PrivateKey : public vimo::Printable,
                   public vimo::serialization::SerializableAdapter<PrivateKey> {
 public:
  class Impl;
  static constexpr const char* vimo_log_component = "crypto.PrivateKey";

  PrivateKey();
  explicit PrivateKey(std::unique_ptr<Impl> implementation);
  explicit PrivateKey(Bytes::Blank);
  /// Reads the named-field form (n, e, d: such a key has no primes).
  explicit PrivateKey(vimo::serialization::SerializerIn& input);
  PrivateKey(const PrivateKey& other);
  PrivateKey(PrivateKey&& other) noexcept;
  PrivateKey& operator=(const PrivateKey& other);
  PrivateKey& operator=(PrivateKey&& other) noexcept;
  ~PrivateKey() override;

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

  KeyAlgorithm algorithm() const;
  int size() const;
  int bits() const;
  bool empty() const { return !implementation_; }
  const Impl* implementation() const;

  bool operator==(const PrivateKey& other) const;
  bool operator!=(const PrivateKey& other) const { return !(*this == other); }
  bool operator<(const PrivateKey& other) const;

  void print(std::ostream& out) const override;

  /// Named-field form. Writing a private key through a named-field
  /// serializer is refused: its numbers would land in a clear document.
  void serialize(vimo::serialization::Serializer& serializer);

  friend struct vimo::serialization::BinaryForm<PrivateKey>;

 private:
  std::unique_ptr<Impl> implementation_;
};

/// PrivateKey::Impl is the interface of one kind of private key.
class PrivateKey::Impl : public vimo::Printable,
                         public vimo::serialization::NamedSerializable,
                         public virtual vimo::serialization::Serializable,
                         public virtual vimo::serialization::BinarySerializable {
 public:
  ~Impl() override;
  virtual bool equals(const Impl& other) const = 0;
  virtual bool less(const Impl& other) const = 0;
  virtual std::unique_ptr<Impl> clone() const = 0;
  virtual int size() const = 0;
  virtual int bits() const = 0;
  virtual KeyAlgorithm algorithm() const = 0;
  virtual Bytes decrypt(const Bytes& envelope) const = 0;
  virtual Bytes sign_digest(const Bytes& digest) const = 0;
  virtual Bytes encrypt(const BytesView& data) const = 0;
  /// The named-field form (the binary forms come through the encoding
  /// interfaces, whose implementations the concrete class supplies).
  void serialize(vimo::serialization::Serializer& serializer) override = 0;
};

/// The registry of private-key implementations; kind 0 is RSA.
const ImplementationRegistry<PrivateKey::Impl>& private_key_implementations();

}  // namespace crypto

/// Tag 0, the implementation's kind (16 bits), then the implementation's
/// own form, written and read through its interface of the encoding in use.
template <>
struct vimo::serialization::BinaryForm<crypto::PrivateKey> {
  static constexpr TagRule tag_rule = TagRule::fixed;
  static void write(ObjectWriter& out, const crypto::PrivateKey& key);
  static void read(ObjectReader& in, crypto::PrivateKey& key, VersionTag tag);
};
