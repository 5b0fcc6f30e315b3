#pragma once
// The RSA implementation of private keys.

#include <cstdint>

#include <openssl/bn.h>
#include <openssl/evp.h>

#include "crypto/keys/private_key.hh"
#include "crypto/openssl_handles.hh"

namespace crypto::rsa {

/// PrivateKey is an RSA private key (n, e, d, p, q, dmp1, dmq1, iqmp) with
/// its decryption context and two signing contexts (digests, envelopes)
/// made once. Its format version picks the decryption padding: 0 OAEP,
/// 1 PKCS #1 v1.5.
class PrivateKey : public crypto::PrivateKey::Impl,
                   public vimo::serialization::SerializableAdapter<PrivateKey>,
                   public vimo::serialization::BinarySerializableAdapter<PrivateKey> {
 public:
  /// Blank: version 1, no key, no contexts; readers fill it.
  PrivateKey();
  /// Takes an RSA key holding all eight numbers (assertion); on failure the
  /// caller keeps it.
  explicit PrivateKey(EVP_PKEY* key);
  /// Takes the eight numbers in the order n, e, d, p, q, dmp1, dmq1, iqmp.
  PrivateKey(BIGNUM* n, BIGNUM* e, BIGNUM* d, BIGNUM* p, BIGNUM* q, BIGNUM* dmp1, BIGNUM* dmq1,
             BIGNUM* iqmp);
  /// Takes `key` and frees it on failure.
  static PrivateKey from_pkey(EVP_PKEY* key);
  /// Reads the named-field form: n, e and d only.
  explicit PrivateKey(vimo::serialization::SerializerIn& input);
  PrivateKey(const PrivateKey& other);
  PrivateKey(PrivateKey&& other) noexcept;
  ~PrivateKey() override;

  bool equals(const crypto::PrivateKey::Impl& other) const override;
  bool less(const crypto::PrivateKey::Impl& other) const override;
  bool equals(const PrivateKey& other) const;
  bool less(const PrivateKey& other) const;
  std::unique_ptr<crypto::PrivateKey::Impl> clone() const override;
  int size() const override;
  int bits() const override;
  KeyAlgorithm algorithm() const override { return KeyAlgorithm::rsa; }
  Bytes decrypt(const Bytes& envelope) const override;
  Bytes sign_digest(const Bytes& digest) const override;
  Bytes encrypt(const BytesView& data) const override;
  /// Named-field form ("modulus", "public_exponent", "private_exponent");
  /// reading only: writing raises crypto::Error.
  void serialize(vimo::serialization::Serializer& serializer) override;
  /// The public numbers and the paddings; never a private number.
  void print(std::ostream& out) const override;

  std::uint16_t format_version() const { return version_; }
  int overhead() const { return overhead_; }
  EVP_PKEY* pkey() const { return key_.get(); }

  void set_components(BIGNUM* n, BIGNUM* e, BIGNUM* d, BIGNUM* p, BIGNUM* q, BIGNUM* dmp1,
                      BIGNUM* dmq1, BIGNUM* iqmp);
  void prepare();

 private:
  friend struct vimo::serialization::BinaryForm<PrivateKey>;

  std::uint16_t version_ = 1;
  PkeyPtr key_;
  PkeyCtxPtr decrypt_context_;
  PkeyCtxPtr sign_context_;
  PkeyCtxPtr seal_context_;
  int overhead_ = 0;
};

}  // namespace crypto::rsa

/// The format version as the tag (0 or 1), then the eight numbers n, e, d,
/// p, q, dmp1, dmq1, iqmp as big numbers.
template <>
struct vimo::serialization::BinaryForm<crypto::rsa::PrivateKey> {
  static constexpr TagRule tag_rule = TagRule::own;
  static VersionTag tag(const crypto::rsa::PrivateKey& key) {
    return VersionTag{key.format_version()};
  }
  static void write(ObjectWriter& out, const crypto::rsa::PrivateKey& key);
  /// A version other than 0 and 1 raises crypto::Error carrying it.
  static void read(ObjectReader& in, crypto::rsa::PrivateKey& key, VersionTag tag);
};
