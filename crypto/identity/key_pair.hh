#pragma once
// Key pairs, RSA key generation and key digests.

#include <cstdint>
#include <memory>
#include <utility>

#include "crypto/digest.hh"
#include "crypto/keys/private_key.hh"
#include "crypto/keys/public_key.hh"

namespace crypto {

/// KeyPair binds a public key and its private key into one value. Its raw
/// form is laid out by its format version (1 for every pair made now; 0 for
/// pairs read in the older form, written back in it).
///
///     crypto::KeyPair pair = crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 2048);
class KeyPair : public vimo::Printable, public vimo::serialization::SerializableAdapter<KeyPair> {
 public:
  KeyPair();
  explicit KeyPair(Bytes::Blank) : KeyPair() {}
  KeyPair(const PublicKey& public_key, const PrivateKey& private_key);
  KeyPair(PublicKey&& public_key, PrivateKey&& private_key);
  /// Reads the named-field form.
  explicit KeyPair(vimo::serialization::SerializerIn& input);
  KeyPair(const KeyPair& other);
  KeyPair(KeyPair&& other) noexcept;
  KeyPair& operator=(const KeyPair& other);
  KeyPair& operator=(KeyPair&& other) noexcept;
  ~KeyPair() override;

  /// A new pair; an algorithm other than rsa raises crypto::Error.
  static KeyPair generate(KeyAlgorithm algorithm, int bits);

  const PublicKey& public_key() const;
  const PrivateKey& private_key() const;
  KeyAlgorithm algorithm() const;
  int size() const;
  int bits() const;
  std::uint16_t format_version() const { return version_; }
  bool complete() const { return public_ && private_; }

  bool operator==(const KeyPair& other) const;
  bool operator!=(const KeyPair& other) const { return !(*this == other); }

  /// Both keys' printed forms: public numbers only.
  void print(std::ostream& out) const override;

  /// Named-field form: "public_key" and "private_key"; since private keys
  /// are never written to such documents, only reading succeeds.
  void serialize(vimo::serialization::Serializer& serializer);

  friend struct vimo::serialization::BinaryForm<KeyPair>;

 private:
  std::uint16_t version_ = 1;
  std::unique_ptr<PublicKey> public_;
  std::unique_ptr<PrivateKey> private_;
};

/// Raises FormatError unless the two keys are halves of one key.
void check_halves(const PublicKey& public_key, const PrivateKey& private_key);
extern const char* const text_bad_pair_version;

/// The digest of an object's raw form.
template <class T>
Bytes key_digest(const T& object, DigestAlgorithm algorithm) {
  return hash(raw_form(object), algorithm);
}

}  // namespace crypto

/// The format version as the tag; version 1 gives each key a slot of its own
/// (tag 0, presence flag 1), version 0 writes the two keys back to back.
template <>
struct vimo::serialization::BinaryForm<crypto::KeyPair> {
  static constexpr TagRule tag_rule = TagRule::own;
  static VersionTag tag(const crypto::KeyPair& pair) { return VersionTag{pair.format_version()}; }
  static void write(ObjectWriter& out, const crypto::KeyPair& pair);
  /// Versions above 1 raise crypto::Error; halves that do not belong
  /// together raise crypto::FormatError.
  static void read(ObjectReader& in, crypto::KeyPair& pair, VersionTag tag);
};
