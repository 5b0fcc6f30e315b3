/*
 * Holds an RSA private key together with ready-made OpenSSL contexts for decrypting, signing
 * digests and sealing envelopes. Each way of filling a key first sets key_, from raw numbers, an
 * existing EVP_PKEY, a copy or a reader, and then runs prepare(), which makes the contexts from
 * it. The version must be in place before prepare(), because it selects the decryption padding.
 * The operations only use these stored contexts and assert that they exist, so a blank key cannot
 * perform them. The binary form carries eight numbers, the named-field form three.
 */
#include "crypto/keys/rsa/private_key.hh"

#include <array>
#include <ostream>
#include <vector>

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

VIMO_LOG_COMPONENT("crypto.rsa.PrivateKey");

namespace crypto::rsa {

// The eight numbers in their order everywhere: n, e, d, p, q, dmp1, dmq1, iqmp.
constexpr std::array<const char*, 8> number_names = {
    OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
    OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
    OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
    OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1,
};

namespace {

using Numbers = std::array<BignumPtr, number_names.size()>;

// The type is asserted before the numbers, so a key of another algorithm is reported as such and
// not as lacking a number.
void assert_complete(const EVP_PKEY* key) {
  VIMO_ASSERT(key);
  VIMO_ASSERT(detail::is_rsa(key));
  for (const char* name : number_names)
    VIMO_ASSERT_MSG(key_number(key, name), "the RSA key lacks %s", name);
}

// A key pair from all eight numbers; they stay with their owners.
PkeyPtr build_private_key(const Numbers& numbers) {
  // These entries only borrow the numbers, which must outlive the build_key call.
  std::vector<detail::Number> named;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    VIMO_ASSERT_MSG(numbers[i], "RSA number %s is missing", number_names[i]);
    named.emplace_back(number_names[i], numbers[i].get());
  }
  return detail::build_key(named, true);
}

}  // namespace

PrivateKey::PrivateKey() { require(); }

// The assertions and require() come before take_key, so a failure there leaves the key untouched
// with the caller; from then on take_key gives it back if prepare() throws.
PrivateKey::PrivateKey(EVP_PKEY* key) {
  assert_complete(key);
  require();
  detail::take_key(key_, key, [this] { prepare(); });
}

PrivateKey::PrivateKey(BIGNUM* n, BIGNUM* e, BIGNUM* d, BIGNUM* p, BIGNUM* q, BIGNUM* dmp1,
                       BIGNUM* dmq1, BIGNUM* iqmp) {
  require();
  set_components(n, e, d, p, q, dmp1, dmq1, iqmp);
  prepare();
  assert_complete(key_.get());
}

PrivateKey PrivateKey::from_pkey(EVP_PKEY* key) { return detail::adopt_key<PrivateKey>(key); }

// This form carries no version, so the default of 1 stands and prepare() chooses the padding for
// that.
PrivateKey::PrivateKey(vimo::serialization::SerializerIn& input) {
  serialize(input);
  prepare();
}

// Fills a blank key only and makes no contexts; prepare() has to follow.
void PrivateKey::serialize(vimo::serialization::Serializer& serializer) {
  if (serializer.out()) throw Error("a private key is never written to a named-field document");
  VIMO_ASSERT(!key_);
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  BIGNUM* d = nullptr;
  BignumPtr n_owner, e_owner, d_owner;
  serializer.serialize("modulus", n);
  // The owner takes each number before the next field is read, so an exception there still frees
  // it.
  n_owner.reset(n);
  serializer.serialize("public_exponent", e);
  e_owner.reset(e);
  serializer.serialize("private_exponent", d);
  d_owner.reset(d);
  detail::check_read_numbers({n, e, d}, "the RSA private key");
  // Goes straight to build_key, since build_private_key asserts that all eight numbers are
  // present. The owners free the three numbers on return.
  key_ =
      detail::build_key({{number_names[0], n}, {number_names[1], e}, {number_names[2], d}}, true);
}

static const vimo::serialization::TypeRegistration<crypto::PrivateKey::Impl, PrivateKey>
    registration(crypto::rsa_type_name);
static const KindRegistration<crypto::PrivateKey::Impl, PrivateKey> kind_registration(
    KeyAlgorithm::rsa);

// A deep copy: the eight numbers are fetched and a separate EVP_PKEY is built from them, with its
// own contexts, so the two objects share no OpenSSL key. The version is copied first because
// prepare() reads it, and prepare() also sets overhead_ anew.
PrivateKey::PrivateKey(const PrivateKey& other) : version_(other.version_) {
  assert_complete(other.key_.get());
  require();
  Numbers copies;
  for (std::size_t i = 0; i < copies.size(); ++i)
    copies[i] = key_number(other.key_.get(), number_names[i]);
  key_ = build_private_key(copies);
  prepare();
}

// The EVP_PKEY itself stays at its address, so the moved contexts still refer to the right key and
// need no preparing.
PrivateKey::PrivateKey(PrivateKey&& other) noexcept
    : version_(other.version_),
      key_(std::move(other.key_)),
      decrypt_context_(std::move(other.decrypt_context_)),
      sign_context_(std::move(other.sign_context_)),
      seal_context_(std::move(other.seal_context_)),
      overhead_(other.overhead_) {}

PrivateKey::~PrivateKey() {
  // Contexts in reverse order of creation, then the key.
  seal_context_.reset();
  sign_context_.reset();
  decrypt_context_.reset();
  key_.reset();
}

// The array owns the numbers as soon as it is filled, so they are freed both when a later step
// fails and after success, once the key holds its own copies. Works on a blank key only and leaves
// the contexts to prepare().
void PrivateKey::set_components(BIGNUM* n, BIGNUM* e, BIGNUM* d, BIGNUM* p, BIGNUM* q, BIGNUM* dmp1,
                                BIGNUM* dmq1, BIGNUM* iqmp) {
  VIMO_LOG(3, "building an RSA private key");
  Numbers numbers = {BignumPtr(n), BignumPtr(e),    BignumPtr(d),    BignumPtr(p),
                     BignumPtr(q), BignumPtr(dmp1), BignumPtr(dmq1), BignumPtr(iqmp)};
  VIMO_ASSERT(!key_);
  key_ = build_private_key(numbers);
}

// Runs once per object: the assertions reject a second call, which would replace contexts already
// in use.
void PrivateKey::prepare() {
  VIMO_LOG(3, "preparing the contexts of an RSA private key");
  VIMO_ASSERT(key_);
  // An unknown version raises here, before any context is made.
  int padding = padding_for_version(version_);
  VIMO_ASSERT(!decrypt_context_);
  decrypt_context_ = make_pkey_context(key_.get(), EVP_PKEY_decrypt_init, padding);
  VIMO_ASSERT(!sign_context_);
  // Both signing contexts use PKCS #1 v1.5 whatever the version, matching the verify and recover
  // contexts of the public key.
  sign_context_ = make_pkey_context(key_.get(), EVP_PKEY_sign_init, RSA_PKCS1_PADDING);
  VIMO_ASSERT(!seal_context_);
  seal_context_ = make_pkey_context(key_.get(), EVP_PKEY_sign_init, RSA_PKCS1_PADDING);
  // Taken from the finished seal context; encrypt() passes it on to seal_with_key.
  overhead_ = context_padding(seal_context_.get());
}

// equals_as casts to the concrete class once the algorithms match, which selects the overload
// below; with an interface reference the call would come back here.
bool PrivateKey::equals(const crypto::PrivateKey::Impl& other) const {
  return detail::equals_as(*this, other);
}

bool PrivateKey::less(const crypto::PrivateKey::Impl& other) const {
  return detail::less_as(*this, other);
}

bool PrivateKey::equals(const PrivateKey& other) const {
  if (this == &other) return true;
  VIMO_ASSERT(key_ && other.key_);
  // Indexes into number_names: n, d, p and q. Numbers are compared by name, so the same factors
  // with p and q swapped count as different.
  for (std::size_t i : {0, 2, 3, 4}) {
    if (detail::compare_key_numbers(key_.get(), other.key_.get(), number_names[i]) != 0)
      return false;
  }
  return true;
}

// Orders by modulus, then by public exponent: n = 15 sorts before n = 21 without looking at e.
bool PrivateKey::less(const PrivateKey& other) const {
  if (this == &other) return false;
  VIMO_ASSERT(key_ && other.key_);
  int n = detail::compare_key_numbers(key_.get(), other.key_.get(), number_names[0]);
  if (n != 0) return n < 0;
  return detail::compare_key_numbers(key_.get(), other.key_.get(), number_names[1]) < 0;
}

// Goes through the copy constructor, so each clone pays for a new key and new contexts.
std::unique_ptr<crypto::PrivateKey::Impl> PrivateKey::clone() const {
  return std::make_unique<PrivateKey>(*this);
}

// A blank key reports 0 for both; a 2048-bit key gives a size of 256 bytes.
int PrivateKey::size() const { return key_ ? EVP_PKEY_get_size(key_.get()) : 0; }
int PrivateKey::bits() const { return key_ ? EVP_PKEY_get_bits(key_.get()) : 0; }

Bytes PrivateKey::decrypt(const Bytes& envelope) const {
  VIMO_LOG(2, "RSA envelope decryption of %s bytes", envelope.size());
  VIMO_ASSERT(decrypt_context_);
  // The envelope must have been sealed under the same padding, so both halves of a pair need the
  // same format version.
  return open_with_key(envelope, decrypt_context_.get(), EVP_PKEY_decrypt);
}

Bytes PrivateKey::sign_digest(const Bytes& digest) const {
  VIMO_LOG(2, "RSA signature of a %s-byte digest", digest.size());
  VIMO_ASSERT(sign_context_);
  return pkey_operation(digest, sign_context_.get(), EVP_PKEY_sign);
}

// Seals with the signing operation, so the public half opens the result with recover(), not with a
// decryption.
Bytes PrivateKey::encrypt(const BytesView& data) const {
  VIMO_LOG(2, "RSA private-key envelope of %s bytes", data.size());
  VIMO_ASSERT(seal_context_);
  return seal_with_key(data, seal_context_.get(), EVP_PKEY_sign, overhead_);
}

void PrivateKey::print(std::ostream& out) const {
  // With the marker the output reads "<n, e, (private)>(" followed by the paddings of decryption,
  // signing and sealing.
  detail::print_key(out, key_.get(), ", (private)",
                    {decrypt_context_.get(), sign_context_.get(), seal_context_.get()});
}

}  // namespace crypto::rsa

namespace vimo::serialization {

// Writes the numbers alone; the version travels as the tag. The version is checked first, so an
// unknown one raises before any number goes out.
void BinaryForm<crypto::rsa::PrivateKey>::write(ObjectWriter& out,
                                                const crypto::rsa::PrivateKey& key) {
  VIMO_ASSERT(key.key_);
  (void)crypto::padding_for_version(key.version_);
  // The order of number_names is the stored order, and read() relies on it; changing the array
  // changes the format.
  for (const char* name : crypto::rsa::number_names) {
    crypto::BignumPtr number = crypto::key_number(key.key_.get(), name);
    VIMO_ASSERT_MSG(number, "the RSA key lacks %s", name);
    out.write(number.get());
  }
}

// Fills a blank key. The tag is checked before any number is read, and the sizes before OpenSSL
// builds a key from them.
void BinaryForm<crypto::rsa::PrivateKey>::read(ObjectReader& in, crypto::rsa::PrivateKey& key,
                                               VersionTag tag) {
  VIMO_ASSERT(!key.key_);
  (void)crypto::padding_for_version(tag.value);
  crypto::rsa::Numbers numbers;
  for (crypto::BignumPtr& number : numbers) {
    // The reader fills an existing BIGNUM, so each one is allocated beforehand.
    number.reset(BN_new());
    if (!number) crypto::raise_openssl_error("allocating a big number failed: %s");
    in.read(number.get());
  }
  std::vector<const BIGNUM*> read;
  for (const crypto::BignumPtr& number : numbers) read.push_back(number.get());
  crypto::rsa::detail::check_read_numbers(read, "the RSA private key");
  // Must precede prepare(), which would otherwise choose the padding for the default version.
  key.version_ = tag.value;
  key.key_ = crypto::rsa::build_private_key(numbers);
  key.prepare();
}

}  // namespace vimo::serialization
