#pragma once
// Public keys: a handle owning one polymorphic implementation.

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

/// PublicKey is a party's public key: it encrypts data only the matching
/// private key reads (as an envelope) and verifies that key's signatures.
/// Copies clone the implementation; a key object is used by one thread at a
/// time, so threads that need a key at once take copies.
///
///     if (!authority.verify(signature, crypto::BytesView(message))) reject();
class PublicKey : public vimo::Printable,
                  public vimo::serialization::SerializableAdapter<PublicKey> {
 public:
  class Impl;
  static constexpr const char* vimo_log_component = "crypto.PublicKey";

  /// Empty: every operation but comparison with itself needs a key.
  PublicKey();
  explicit PublicKey(std::unique_ptr<Impl> implementation);
  /// Empty handle that a reader fills.
  explicit PublicKey(Bytes::Blank);
  /// Reads the named-field form; nothing is kept when reading fails.
  explicit PublicKey(vimo::serialization::SerializerIn& input);
  PublicKey(const PublicKey& other);
  PublicKey(PublicKey&& other) noexcept;
  PublicKey& operator=(const PublicKey& other);
  PublicKey& operator=(PublicKey&& other) noexcept;
  ~PublicKey() override;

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

  KeyAlgorithm algorithm() const;
  int size() const;
  int bits() const;
  bool empty() const { return !implementation_; }
  const Impl* implementation() const;

  bool operator==(const PublicKey& other) const;
  bool operator!=(const PublicKey& other) const { return !(*this == other); }
  bool operator<(const PublicKey& other) const;

  void print(std::ostream& out) const override;

  /// Named-field form: the implementation as a polymorphic member.
  void serialize(vimo::serialization::Serializer& serializer);

  friend struct vimo::serialization::BinaryForm<PublicKey>;

 private:
  std::unique_ptr<Impl> implementation_;
};

/// PublicKey::Impl is the interface of one kind of public key.
class PublicKey::Impl : public vimo::Printable,
                        public vimo::serialization::NamedSerializable,
                        public virtual vimo::serialization::Serializable,
                        public virtual vimo::serialization::BinarySerializable {
 public:
  ~Impl() override;
  virtual bool equals(const Impl& other) const = 0;
  virtual bool less(const Impl& other) const = 0;
  /// A new, independent copy; the caller owns it.
  virtual std::unique_ptr<Impl> clone() const = 0;
  virtual int size() const = 0;
  virtual int bits() const = 0;
  virtual KeyAlgorithm algorithm() const = 0;
  virtual Bytes encrypt(const BytesView& data) const = 0;
  virtual bool verify(const Bytes& signature, const Bytes& digest) const = 0;
  virtual Bytes recover(const Bytes& data) const = 0;
  /// The named-field form (the binary forms come through the encoding
  /// interfaces, whose implementations the concrete class supplies).
  void serialize(vimo::serialization::Serializer& serializer) override = 0;
};

/// The registry of public-key implementations; kind 0 is RSA.
const ImplementationRegistry<PublicKey::Impl>& public_key_implementations();

}  // namespace crypto

/// Tag 0, the implementation's kind (16 bits), then the implementation's
/// own form, written and read through its interface of the encoding in use.
template <>
struct vimo::serialization::BinaryForm<crypto::PublicKey> {
  static constexpr TagRule tag_rule = TagRule::fixed;
  static void write(ObjectWriter& out, const crypto::PublicKey& key);
  static void read(ObjectReader& in, crypto::PublicKey& key, VersionTag tag);
};
