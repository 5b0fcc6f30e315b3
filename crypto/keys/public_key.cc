#include "crypto/keys/public_key.hh"

#include "crypto/digest.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("crypto.PublicKey");

namespace crypto {

PublicKey::PublicKey() = default;
PublicKey::PublicKey(std::unique_ptr<Impl> implementation) : KeyHandle(std::move(implementation)) {}
PublicKey::PublicKey(Bytes::Blank) {}
PublicKey::PublicKey(vimo::serialization::SerializerIn& input) { serialize(input); }

void PublicKey::serialize(vimo::serialization::Serializer& serializer) {
  serializer.serialize_polymorphic(owned_implementation());
}

Bytes PublicKey::encrypt(const BytesView& data) const {
  VIMO_LOG(2, "public-key encryption of %s bytes", data.size());
  return implementation()->encrypt(data);
}

bool PublicKey::verify_digest(const Bytes& signature, const Bytes& digest) const {
  VIMO_LOG(2, "verifying %s over digest %s", signature, digest);
  return implementation()->verify(signature, digest);
}

bool PublicKey::verify(const Bytes& signature, const BytesView& data) const {
  VIMO_LOG(2, "verifying %s over %s bytes", signature, data.size());
  const Impl* key = implementation();
  return key->verify(signature, hash(data, DigestAlgorithm::sha256));
}

Bytes PublicKey::recover(const Bytes& data) const {
  VIMO_LOG(2, "recovering an envelope of %s bytes", data.size());
  return implementation()->recover(data);
}

}  // namespace crypto
