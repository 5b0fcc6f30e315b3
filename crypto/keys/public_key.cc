#include "crypto/keys/public_key.hh"

#include "crypto/digest.hh"
#include "crypto/keys/rsa/public_key.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("crypto.PublicKey");

namespace crypto {

PublicKey::PublicKey() = default;
PublicKey::PublicKey(std::unique_ptr<Impl> implementation)
    : implementation_(std::move(implementation)) {}
PublicKey::PublicKey(Bytes::Blank) {}
PublicKey::PublicKey(vimo::serialization::SerializerIn& input) { serialize(input); }

void PublicKey::serialize(vimo::serialization::Serializer& serializer) {
  serializer.serialize_polymorphic(implementation_);
}

PublicKey::PublicKey(const PublicKey& other)
    : implementation_(other.implementation_ ? other.implementation_->clone() : nullptr) {}
PublicKey::PublicKey(PublicKey&& other) noexcept = default;
PublicKey& PublicKey::operator=(const PublicKey& other) {
  if (this != &other)
    implementation_ = other.implementation_ ? other.implementation_->clone() : nullptr;
  return *this;
}
PublicKey& PublicKey::operator=(PublicKey&& other) noexcept = default;
PublicKey::~PublicKey() = default;
PublicKey::Impl::~Impl() = default;

const PublicKey::Impl* PublicKey::implementation() const {
  VIMO_ASSERT_MSG(implementation_, "the public key has no implementation");
  return implementation_.get();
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

KeyAlgorithm PublicKey::algorithm() const { return implementation()->algorithm(); }
int PublicKey::size() const { return implementation()->size(); }
int PublicKey::bits() const { return implementation()->bits(); }

bool PublicKey::operator==(const PublicKey& other) const {
  if (this == &other) return true;
  return implementation()->equals(*other.implementation());
}

bool PublicKey::operator<(const PublicKey& other) const {
  if (this == &other) return false;
  return implementation()->less(*other.implementation());
}

void PublicKey::print(std::ostream& out) const { implementation()->print(out); }

const ImplementationRegistry<PublicKey::Impl>& public_key_implementations() {
  static const ImplementationRegistry<PublicKey::Impl> registry = [] {
    VIMO_LOG_SCOPE(3, "building the registry of public-key implementations");
    ImplementationRegistry<PublicKey::Impl> built;
    built.add<rsa::PublicKey>(static_cast<int>(KeyAlgorithm::rsa));
    return built;
  }();
  return registry;
}

}  // namespace crypto

namespace vimo::serialization {

void BinaryForm<crypto::PublicKey>::write(ObjectWriter& out, const crypto::PublicKey& key) {
  crypto::write_implementation(out, *key.implementation());
}

void BinaryForm<crypto::PublicKey>::read(ObjectReader& in, crypto::PublicKey& key, VersionTag) {
  key.implementation_ = crypto::read_implementation(in, crypto::public_key_implementations());
}

}  // namespace vimo::serialization
