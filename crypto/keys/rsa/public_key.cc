/*
 * Holds an RSA public key, modulus and exponent only, with stored OpenSSL contexts for encrypting,
 * verifying signatures and recovering envelopes sealed by the private half. Construction and
 * reading run in two steps: key_ is set, through set_components() or from an existing EVP_PKEY,
 * and prepare() then makes the contexts. The version has to be set before prepare(), as it selects
 * the encryption padding. The operations assert their context, so a blank key cannot be used until
 * a reader has filled it.
 */
#include "crypto/keys/rsa/public_key.hh"

#include <ostream>

#include <openssl/core_names.h>
#include <openssl/rsa.h>

#include "crypto/error.hh"
#include "crypto/keys/pkey_operation.hh"
#include "crypto/keys/rsa/key_build.hh"
#include "crypto/keys/rsa_context.hh"
#include "crypto/limits.hh"
#include "crypto/setup.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/serialization/class_registry.hh"

VIMO_LOG_COMPONENT("crypto.rsa.PublicKey");

namespace crypto::rsa {

namespace {

// Besides requiring n and e, this asserts that d is absent, so a full key pair cannot end up
// inside a public key object.
void assert_public_only(const EVP_PKEY* key) {
  VIMO_ASSERT(key);
  VIMO_ASSERT(detail::is_rsa(key));
  VIMO_ASSERT(key_number(key, OSSL_PKEY_PARAM_RSA_N));
  VIMO_ASSERT(key_number(key, OSSL_PKEY_PARAM_RSA_E));
  VIMO_ASSERT_MSG(!key_number(key, OSSL_PKEY_PARAM_RSA_D),
                  "a public key must not hold private numbers");
}
}  // namespace

PublicKey::PublicKey() { require(); }

PublicKey::PublicKey(BIGNUM* modulus, BIGNUM* exponent) {
  // Owned before the first check, so both numbers are freed if an assertion or require() throws.
  // The releases below hand them to set_components(), which takes ownership again at once.
  BignumPtr n(modulus), e(exponent);
  VIMO_ASSERT(modulus && exponent);
  require();
  set_components(n.release(), e.release());
  prepare();
  assert_public_only(key_.get());
}

// The key is checked while the caller still owns it; take_key then returns it to the caller if
// prepare() throws.
PublicKey::PublicKey(EVP_PKEY* key) {
  assert_public_only(key);
  require();
  detail::take_key(key_, key, [this] { prepare(); });
}

PublicKey PublicKey::from_pkey(EVP_PKEY* key) { return detail::adopt_key<PublicKey>(key); }

// No version is read in this form, so the default of 1 decides the padding.
PublicKey::PublicKey(vimo::serialization::SerializerIn& input) {
  serialize(input);
  prepare();
}

// Writing needs a filled key; reading needs a blank one, which set_components() asserts, and
// leaves the contexts to prepare().
void PublicKey::serialize(vimo::serialization::Serializer& serializer) {
  if (serializer.out()) {
    VIMO_ASSERT(key_);
    // The serializer works on a plain BIGNUM pointer variable, so the number is released into one
    // and given an owner on the next line, which frees it on every way out.
    BIGNUM* n = key_number(key_.get(), OSSL_PKEY_PARAM_RSA_N).release();
    BignumPtr n_owner(n);
    BIGNUM* e = key_number(key_.get(), OSSL_PKEY_PARAM_RSA_E).release();
    BignumPtr e_owner(e);
    serializer.serialize("modulus", n);
    serializer.serialize("public_exponent", e);
    return;
  }
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  BignumPtr n_owner, e_owner;
  serializer.serialize("modulus", n);
  // Owned before the second field is read, so a failure there does not leak the modulus.
  n_owner.reset(n);
  serializer.serialize("public_exponent", e);
  e_owner.reset(e);
  // The modulus goes first, because the other number is measured against it. A field that left its
  // pointer null raises FormatError here, before set_components() would assert.
  detail::check_read_numbers({n, e}, "the RSA public key");
  set_components(n_owner.release(), e_owner.release());
}

static const vimo::serialization::TypeRegistration<crypto::PublicKey::Impl, PublicKey> registration(
    crypto::rsa_type_name);
static const KindRegistration<crypto::PublicKey::Impl, PublicKey> kind_registration(
    KeyAlgorithm::rsa);

// Builds a separate EVP_PKEY from copies of n and e, then fresh contexts, so the copy shares no
// OpenSSL key with the source. The version is copied first since prepare() depends on it.
PublicKey::PublicKey(const PublicKey& other) : version_(other.version_) {
  VIMO_ASSERT(other.key_);
  require();
  set_components(key_number(other.key_.get(), OSSL_PKEY_PARAM_RSA_N).release(),
                 key_number(other.key_.get(), OSSL_PKEY_PARAM_RSA_E).release());
  prepare();
}

// Only the handles change owner; the EVP_PKEY stays where it is, so the contexts made from it
// remain usable without another prepare().
PublicKey::PublicKey(PublicKey&& other) noexcept
    : version_(other.version_),
      key_(std::move(other.key_)),
      encrypt_context_(std::move(other.encrypt_context_)),
      overhead_(other.overhead_),
      verify_context_(std::move(other.verify_context_)),
      recover_context_(std::move(other.recover_context_)) {}

// Members are destroyed in reverse order of declaration, so the contexts go before the key as long
// as key_ is declared ahead of them.
PublicKey::~PublicKey() = default;

// Takes both numbers, whatever the outcome: the key gets its own copies and the originals are
// freed on return. A key already present is an assertion failure, not a replacement.
void PublicKey::set_components(BIGNUM* modulus, BIGNUM* exponent) {
  VIMO_LOG(3, "building an RSA public key");
  BignumPtr n(modulus), e(exponent);
  VIMO_ASSERT(n && e);
  VIMO_ASSERT(!key_);
  key_ = detail::build_key({{OSSL_PKEY_PARAM_RSA_N, n.get()}, {OSSL_PKEY_PARAM_RSA_E, e.get()}},
                           false);
}

// Meant to run once, after key_ and version_ are set; a second call fails the assertion on the
// first context.
void PublicKey::prepare() {
  VIMO_LOG(3, "preparing the contexts of an RSA public key");
  VIMO_ASSERT(key_);
  // Only encryption follows the version: 0 gives OAEP and 1 gives PKCS #1 v1.5. An unknown version
  // raises before any context exists.
  int padding = padding_for_version(version_);
  VIMO_ASSERT(!encrypt_context_);
  encrypt_context_ = make_pkey_context(key_.get(), EVP_PKEY_encrypt_init, padding);
  // Read back from the encryption context, since encrypt() is what uses it.
  overhead_ = context_padding(encrypt_context_.get());
  VIMO_ASSERT(!verify_context_);
  // Fixed to PKCS #1 v1.5, as are the private key's signing contexts; changing one side alone
  // would make signatures and envelopes fail to verify or open.
  verify_context_ = make_pkey_context(key_.get(), EVP_PKEY_verify_init, RSA_PKCS1_PADDING);
  VIMO_ASSERT(!recover_context_);
  recover_context_ = make_pkey_context(key_.get(), EVP_PKEY_verify_recover_init, RSA_PKCS1_PADDING);
}

// The cast inside equals_as selects the concrete overload below; less() works the same way through
// less_as.
bool PublicKey::equals(const crypto::PublicKey::Impl& other) const {
  return detail::equals_as(*this, other);
}

bool PublicKey::less(const crypto::PublicKey::Impl& other) const {
  return detail::less_as(*this, other);
}

bool PublicKey::equals(const PublicKey& other) const {
  if (this == &other) return true;
  VIMO_ASSERT(key_ && other.key_);
  // The exponent is fetched only when the moduli match.
  return detail::compare_key_numbers(key_.get(), other.key_.get(), OSSL_PKEY_PARAM_RSA_N) == 0 &&
         detail::compare_key_numbers(key_.get(), other.key_.get(), OSSL_PKEY_PARAM_RSA_E) == 0;
}

// Sorts by modulus and breaks ties by exponent: (33, 3) comes before (33, 7), and both before (35,
// 3).
bool PublicKey::less(const PublicKey& other) const {
  if (this == &other) return false;
  VIMO_ASSERT(key_ && other.key_);
  int n = detail::compare_key_numbers(key_.get(), other.key_.get(), OSSL_PKEY_PARAM_RSA_N);
  if (n != 0) return n < 0;
  return detail::compare_key_numbers(key_.get(), other.key_.get(), OSSL_PKEY_PARAM_RSA_E) < 0;
}

// Costs a full key build and three new contexts, as the copy constructor does.
std::unique_ptr<crypto::PublicKey::Impl> PublicKey::clone() const {
  return std::make_unique<PublicKey>(*this);
}

// A blank key gives 0 rather than an assertion failure; a 3072-bit key has a size of 384 bytes.
int PublicKey::size() const { return key_ ? EVP_PKEY_get_size(key_.get()) : 0; }
int PublicKey::bits() const { return key_ ? EVP_PKEY_get_bits(key_.get()) : 0; }

// The private half opens this with decrypt(), provided its format version, and so its padding, is
// the same.
Bytes PublicKey::encrypt(const BytesView& data) const {
  VIMO_LOG(2, "RSA envelope encryption of %s bytes", data.size());
  VIMO_ASSERT(encrypt_context_);
  return seal_with_key(data, encrypt_context_.get(), EVP_PKEY_encrypt, overhead_);
}

// Checks what PrivateKey::sign_digest made; the caller passes the digest, not the message.
bool PublicKey::verify(const Bytes& signature, const Bytes& digest) const {
  VIMO_LOG(2, "RSA verification");
  VIMO_ASSERT(verify_context_);
  return pkey_verify(signature, digest, verify_context_.get(), EVP_PKEY_verify);
}

// The counterpart of PrivateKey::encrypt: anyone holding the public key can read such an envelope,
// so it shows origin and hides nothing.
Bytes PublicKey::recover(const Bytes& data) const {
  VIMO_LOG(2, "RSA verify-recover of an envelope");
  VIMO_ASSERT(recover_context_);
  return open_with_key(data, recover_context_.get(), EVP_PKEY_verify_recover);
}

void PublicKey::print(std::ostream& out) const {
  // The empty marker gives "<n, e>(" and then the paddings of encryption, verification and
  // recovery, in that order.
  detail::print_key(out, key_.get(), "",
                    {encrypt_context_.get(), verify_context_.get(), recover_context_.get()});
}

}  // namespace crypto::rsa

namespace vimo::serialization {

// The version is stored as the tag, not here, and is checked before the first number is written.
// The order n, e must match read().
void BinaryForm<crypto::rsa::PublicKey>::write(ObjectWriter& out,
                                               const crypto::rsa::PublicKey& key) {
  VIMO_ASSERT(key.key_);
  (void)crypto::padding_for_version(key.version_);
  out.write(crypto::key_number(key.key_.get(), OSSL_PKEY_PARAM_RSA_N).get());
  out.write(crypto::key_number(key.key_.get(), OSSL_PKEY_PARAM_RSA_E).get());
}

// Fills a blank key, refusing an unknown version before reading anything.
void BinaryForm<crypto::rsa::PublicKey>::read(ObjectReader& in, crypto::rsa::PublicKey& key,
                                              VersionTag tag) {
  VIMO_ASSERT(!key.key_);
  (void)crypto::padding_for_version(tag.value);
  crypto::BignumPtr n(BN_new()), e(BN_new());
  if (!n || !e) crypto::raise_openssl_error("allocating a big number failed: %s");
  in.read(n.get());
  in.read(e.get());
  // Has to come before the releases below, while n and e still own the numbers and free them on an
  // error.
  crypto::rsa::detail::check_read_numbers({n.get(), e.get()}, "the RSA public key");
  // Set ahead of prepare(), so that a version 0 key gets OAEP instead of the default padding.
  key.version_ = tag.value;
  key.set_components(n.release(), e.release());
  key.prepare();
}

}  // namespace vimo::serialization
