#pragma once
// The RSA implementation of public keys.

#include <cstdint>

#include <openssl/bn.h>
#include <openssl/evp.h>

#include "crypto/keys/public_key.hh"
#include "crypto/openssl_handles.hh"

namespace crypto::rsa {

/// PublicKey is an RSA public key (modulus and public exponent only) with its
/// three operation contexts (encryption, verification, verify-recover) made
/// once. Its format version picks the encryption padding: 0 OAEP (keys
/// stored in the older form), 1 PKCS #1 v1.5 (every key made now).
class PublicKey : public crypto::PublicKey::Impl,
                  public vimo::serialization::SerializableAdapter<PublicKey>,
                  public vimo::serialization::BinarySerializableAdapter<PublicKey> {
 public:
  /// Blank: no key, no contexts, version 1; readers fill it.
  PublicKey();
  /// Takes both numbers, even on failure.
  PublicKey(BIGNUM* modulus, BIGNUM* exponent);
  /// Takes an RSA key holding no private number (assertion); on failure the
  /// caller keeps it.
  explicit PublicKey(EVP_PKEY* key);
  /// Takes `key` and frees it on failure.
  static PublicKey from_pkey(EVP_PKEY* key);
  /// Reads the named-field form (modulus and exponent as hexadecimal text).
  explicit PublicKey(vimo::serialization::SerializerIn& input);
  PublicKey(const PublicKey& other);
  PublicKey(PublicKey&& other) noexcept;
  ~PublicKey() override;

  bool equals(const crypto::PublicKey::Impl& other) const override;
  bool less(const crypto::PublicKey::Impl& other) const override;
  bool equals(const PublicKey& other) const;
  bool less(const PublicKey& other) const;
  std::unique_ptr<crypto::PublicKey::Impl> clone() const override;
  int size() const override;
  int bits() const override;
  KeyAlgorithm algorithm() const override { return KeyAlgorithm::rsa; }
  Bytes encrypt(const BytesView& data) const override;
  bool verify(const Bytes& signature, const Bytes& digest) const override;
  Bytes recover(const Bytes& data) const override;
  /// Named-field form: "modulus" and "public_exponent" as hexadecimal text.
  void serialize(vimo::serialization::Serializer& serializer) override;
  void print(std::ostream& out) const override;

  std::uint16_t format_version() const { return version_; }
  int encryption_overhead() const { return overhead_; }
  /// The OpenSSL key (not owned by the caller).
  EVP_PKEY* pkey() const { return key_.get(); }

  /// Building steps: the key from two numbers (taken), then the contexts.
  void set_components(BIGNUM* modulus, BIGNUM* exponent);
  void prepare();

 private:
  friend struct vimo::serialization::BinaryForm<PublicKey>;

  std::uint16_t version_ = 1;
  PkeyPtr key_;
  PkeyCtxPtr encrypt_context_;
  int overhead_ = 0;
  PkeyCtxPtr verify_context_;
  PkeyCtxPtr recover_context_;
};

}  // namespace crypto::rsa

/// The format version as the tag (0 or 1), then the modulus and the public exponent as big numbers.
template <>
struct vimo::serialization::BinaryForm<crypto::rsa::PublicKey> {
  static constexpr TagRule tag_rule = TagRule::own;
  static VersionTag tag(const crypto::rsa::PublicKey& key) {
    return VersionTag{key.format_version()};
  }
  static void write(ObjectWriter& out, const crypto::rsa::PublicKey& key);
  /// A version other than 0 and 1 raises crypto::Error carrying it.
  static void read(ObjectReader& in, crypto::rsa::PublicKey& key, VersionTag tag);
};
