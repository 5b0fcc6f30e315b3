/*
 * Binds two RSA halves into one value, creates them in generate(), and converts them through a
 * named-field form and a versioned binary form. Both readers pass the halves to check_halves(),
 * while the constructors that take two keys accept them as given. version_ travels with copies and
 * picks the layout in write(); algorithm(), size() and bits() assert that the halves agree.
 */
#include "crypto/identity/key_pair.hh"

#include <ostream>

#include <openssl/core_names.h>

#include "crypto/error.hh"
#include "crypto/keys/rsa/generation.hh"
#include "crypto/keys/rsa/key_build.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("crypto.KeyPair");

namespace crypto {

namespace {
constexpr const char* text_bad_algorithm = "keys of algorithm %s cannot be generated";
}  // namespace

const char* const text_bad_pair_version = "unsupported key pair format version %s";

// Stored pairs come from outside: halves that do not belong together are bad
// data, not a broken invariant.
void check_halves(const PublicKey& public_key, const PrivateKey& private_key) {
  // A null result means there is no implementation or it is not RSA, and is refused like a
  // mismatch. Otherwise the modulus and the public exponent are compared, since both halves
  // contain them: n = 3233 with e = 17 against n = 3233 with e = 7 fails on the second comparison.
  auto rsa_public = dynamic_cast<const rsa::PublicKey*>(public_key.implementation());
  auto rsa_private = dynamic_cast<const rsa::PrivateKey*>(private_key.implementation());
  if (!rsa_public || !rsa_private ||
      rsa::detail::compare_key_numbers(rsa_public->pkey(), rsa_private->pkey(),
                                       OSSL_PKEY_PARAM_RSA_N) != 0 ||
      rsa::detail::compare_key_numbers(rsa_public->pkey(), rsa_private->pkey(),
                                       OSSL_PKEY_PARAM_RSA_E) != 0)
    throw FormatError("the stored key pair's halves do not belong together");
}

KeyPair::KeyPair() = default;

KeyPair::KeyPair(const PublicKey& public_key, const PrivateKey& private_key)
    : public_(std::make_unique<PublicKey>(public_key)),
      private_(std::make_unique<PrivateKey>(private_key)) {}

KeyPair::KeyPair(PublicKey&& public_key, PrivateKey&& private_key)
    : public_(std::make_unique<PublicKey>(std::move(public_key))),
      private_(std::make_unique<PrivateKey>(std::move(private_key))) {}

KeyPair::KeyPair(vimo::serialization::SerializerIn& input) { serialize(input); }

void KeyPair::serialize(vimo::serialization::Serializer& serializer) {
  if (serializer.out()) VIMO_ASSERT(complete());
  // The format version is not a field, so a pair built from a document keeps version 1.
  serializer.serialize("public_key", public_);
  serializer.serialize("private_key", private_);
  if (serializer.in()) {
    // Reading may leave either pointer null, so this has to come before the dereferences in the
    // next call.
    if (!complete()) throw FormatError("the key pair document lacks a key");
    check_halves(*public_, *private_);
  }
}

KeyPair::KeyPair(const KeyPair& other) : version_(other.version_) {
  // Both pointers are dereferenced below, so a default-constructed or moved-from pair cannot be
  // copied, only moved or assigned to.
  VIMO_ASSERT(other.complete());
  public_ = std::make_unique<PublicKey>(*other.public_);
  private_ = std::make_unique<PrivateKey>(*other.private_);
}

KeyPair::KeyPair(KeyPair&& other) noexcept = default;

KeyPair& KeyPair::operator=(const KeyPair& other) {
  if (this != &other) *this = KeyPair(other);
  return *this;
}

KeyPair& KeyPair::operator=(KeyPair&& other) noexcept = default;

KeyPair::~KeyPair() {
  private_.reset();
  public_.reset();
}

KeyPair KeyPair::generate(KeyAlgorithm algorithm, int bits) {
  VIMO_LOG_SCOPE(2, "generating a key pair of %s bits", bits);
  if (algorithm != KeyAlgorithm::rsa)
    throw Error(vimo::format_string(text_bad_algorithm, static_cast<std::int32_t>(algorithm)));
  auto halves = rsa::generate_key_pair(bits);
  PublicKey public_key(std::make_unique<rsa::PublicKey>(std::move(halves.first)));
  PrivateKey private_key(std::make_unique<rsa::PrivateKey>(std::move(halves.second)));
  return KeyPair(std::move(public_key), std::move(private_key));
}

const PublicKey& KeyPair::public_key() const {
  VIMO_ASSERT_MSG(public_, "the key pair has no public key");
  return *public_;
}

const PrivateKey& KeyPair::private_key() const {
  VIMO_ASSERT_MSG(private_, "the key pair has no private key");
  return *private_;
}

KeyAlgorithm KeyPair::algorithm() const {
  // The accessors also assert that each key is present before public_ is dereferenced directly.
  VIMO_ASSERT(public_key().algorithm() == private_key().algorithm());
  return public_->algorithm();
}

int KeyPair::size() const {
  VIMO_ASSERT(public_key().size() == private_key().size());
  return public_->size();
}

int KeyPair::bits() const {
  VIMO_ASSERT(public_key().bits() == private_key().bits());
  return public_->bits();
}

bool KeyPair::operator==(const KeyPair& other) const {
  if (this == &other) return true;
  // version_ is left out: the same two keys read from version 0 and from version 1 data compare
  // equal although their raw forms differ.
  return public_key() == other.public_key() && private_key() == other.private_key();
}

void KeyPair::print(std::ostream& out) const {
  out << '{' << public_key() << ", " << private_key() << '}';
}

}  // namespace crypto

namespace vimo::serialization {

void BinaryForm<crypto::KeyPair>::write(ObjectWriter& out, const crypto::KeyPair& pair) {
  // Fetched before the switch, so that an incomplete pair stops at an assertion before any key is
  // written.
  const crypto::PublicKey& public_key = pair.public_key();
  const crypto::PrivateKey& private_key = pair.private_key();
  // The version itself is not written here: it is the form's tag, and read() gets it back as a
  // parameter. A new version needs a case in both functions.
  switch (pair.version_) {
    case 0:
      out.write_object(public_key);
      out.write_object(private_key);
      return;
    case 1:
      out.write(VersionTag{0});
      out.write(static_cast<std::uint8_t>(1));
      out.write_object(public_key);
      out.write(VersionTag{0});
      out.write(static_cast<std::uint8_t>(1));
      out.write_object(private_key);
      return;
  }
  throw crypto::Error(vimo::format_string(crypto::text_bad_pair_version, pair.version_));
}

namespace {

// A slot of the version-1 form: tag 0 and a presence flag that must be set.
void read_slot(ObjectReader& in, const char* what) {
  // The body of version 1 is thus tag 0, flag 1, public key, tag 0, flag 1, private key. The flag
  // counts as set for any value but 0.
  VersionTag tag;
  in.read(tag);
  if (tag.value != 0) throw VersionError(what, tag.value);
  std::uint8_t present = 0;
  in.read(present);
  if (present == 0)
    throw crypto::FormatError(vimo::format_string("the stored key pair has no %s", what));
}

}  // namespace

void BinaryForm<crypto::KeyPair>::read(ObjectReader& in, crypto::KeyPair& pair, VersionTag tag) {
  auto public_key = std::make_unique<crypto::PublicKey>();
  auto private_key = std::make_unique<crypto::PrivateKey>();
  switch (tag.value) {
    case 0:
      in.read_object(*public_key);
      in.read_object(*private_key);
      break;
    case 1:
      read_slot(in, "public key");
      in.read_object(*public_key);
      read_slot(in, "private key");
      in.read_object(*private_key);
      break;
    default:
      throw crypto::Error(vimo::format_string(crypto::text_bad_pair_version, tag.value));
  }
  // Checked while the keys are still locals: a throw here or in the reads above leaves the pair's
  // keys and version unchanged.
  crypto::check_halves(*public_key, *private_key);
  pair.version_ = tag.value;
  pair.public_ = std::move(public_key);
  pair.private_ = std::move(private_key);
}

}  // namespace vimo::serialization
