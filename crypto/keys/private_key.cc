#include "crypto/keys/private_key.hh"

#include "crypto/digest.hh"
#include "crypto/error.hh"
#include "crypto/keys/rsa/private_key.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("crypto.PrivateKey");

namespace crypto {

PrivateKey::PrivateKey() = default;
PrivateKey::PrivateKey(std::unique_ptr<Impl> implementation)
    : implementation_(std::move(implementation)) {}
PrivateKey::PrivateKey(Bytes::Blank) {}
PrivateKey::PrivateKey(vimo::serialization::SerializerIn& input) { serialize(input); }

void PrivateKey::serialize(vimo::serialization::Serializer& serializer) {
  // A named-field document is clear text (JSON, logs, settings): private
  // numbers never go there. Reading stays possible.
  if (serializer.out()) throw Error("a private key is never written to a named-field document");
  serializer.serialize_polymorphic(implementation_);
}

PrivateKey::PrivateKey(const PrivateKey& other)
    : implementation_(other.implementation_ ? other.implementation_->clone() : nullptr) {}
PrivateKey::PrivateKey(PrivateKey&& other) noexcept = default;
PrivateKey& PrivateKey::operator=(const PrivateKey& other) {
  if (this != &other)
    implementation_ = other.implementation_ ? other.implementation_->clone() : nullptr;
  return *this;
}
PrivateKey& PrivateKey::operator=(PrivateKey&& other) noexcept = default;
PrivateKey::~PrivateKey() = default;
PrivateKey::Impl::~Impl() = default;

const PrivateKey::Impl* PrivateKey::implementation() const {
  VIMO_ASSERT_MSG(implementation_, "the private key has no implementation");
  return implementation_.get();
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

KeyAlgorithm PrivateKey::algorithm() const { return implementation()->algorithm(); }
int PrivateKey::size() const { return implementation()->size(); }
int PrivateKey::bits() const { return implementation()->bits(); }

bool PrivateKey::operator==(const PrivateKey& other) const {
  if (this == &other) return true;
  return implementation()->equals(*other.implementation());
}

bool PrivateKey::operator<(const PrivateKey& other) const {
  if (this == &other) return false;
  return implementation()->less(*other.implementation());
}

void PrivateKey::print(std::ostream& out) const { implementation()->print(out); }

const ImplementationRegistry<PrivateKey::Impl>& private_key_implementations() {
  static const ImplementationRegistry<PrivateKey::Impl> registry = [] {
    VIMO_LOG_SCOPE(3, "building the registry of private-key implementations");
    ImplementationRegistry<PrivateKey::Impl> built;
    built.add<rsa::PrivateKey>(static_cast<int>(KeyAlgorithm::rsa));
    return built;
  }();
  return registry;
}

}  // namespace crypto

namespace vimo::serialization {

void BinaryForm<crypto::PrivateKey>::write(ObjectWriter& out, const crypto::PrivateKey& key) {
  crypto::write_implementation(out, *key.implementation());
}

void BinaryForm<crypto::PrivateKey>::read(ObjectReader& in, crypto::PrivateKey& key, VersionTag) {
  key.implementation_ = crypto::read_implementation(in, crypto::private_key_implementations());
}

}  // namespace vimo::serialization
