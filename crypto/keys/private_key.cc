#include "crypto/keys/private_key.hh"

#include "crypto/digest.hh"
#include "crypto/error.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("crypto.PrivateKey");

namespace crypto {

PrivateKey::PrivateKey() = default;
PrivateKey::PrivateKey(std::unique_ptr<Impl> implementation)
    : KeyHandle(std::move(implementation)) {}
PrivateKey::PrivateKey(Bytes::Blank) {}
PrivateKey::PrivateKey(vimo::serialization::SerializerIn& input) { serialize(input); }

void PrivateKey::serialize(vimo::serialization::Serializer& serializer) {
  // A named-field document is clear text (JSON, logs, settings): private
  // numbers never go there. Reading stays possible.
  if (serializer.out()) throw Error("a private key is never written to a named-field document");
  serializer.serialize_polymorphic(owned_implementation());
}

Bytes PrivateKey::decrypt(const Bytes& envelope) const {
  VIMO_LOG_SCOPE(2, "private-key decryption of %s bytes", envelope.size());
  VIMO_LOG(4, "envelope %s", envelope);
  return implementation()->decrypt(envelope);
}

Bytes PrivateKey::sign(const BytesView& data) const {
  VIMO_LOG_SCOPE(2, "signing %s bytes", data.size());
  const Impl* key = implementation();
  return key->sign_digest(hash(data, DigestAlgorithm::sha256));
}

Bytes PrivateKey::sign_digest(const Bytes& digest) const {
  VIMO_LOG_SCOPE(2, "signing digest %s", digest);
  return implementation()->sign_digest(digest);
}

Bytes PrivateKey::encrypt(const BytesView& data) const {
  VIMO_LOG_SCOPE(2, "private-key envelope of %s bytes", data.size());
  return implementation()->encrypt(data);
}

}  // namespace crypto
