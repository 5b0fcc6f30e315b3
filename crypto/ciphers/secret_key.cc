/*
 * Encrypts and decrypts byte strings under a password, and manages the life of the key object that
 * holds it. Encryption draws a salt, derives a cipher key and IV from it and the password, and
 * writes marker, salt and ciphertext; decryption checks the marker, takes the salt from the data
 * and repeats the derivation. The member functions only turn the stored selectors into OpenSSL
 * objects and pass them on to the free functions. Passwords, derived keys and partly decrypted
 * output are wiped when they are replaced, dropped or abandoned on an error. The last part writes
 * and reads the key object in binary form.
 */
#include "crypto/ciphers/secret_key.hh"

#include <cstring>
#include <ostream>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "crypto/digest.hh"
#include "crypto/error.hh"
#include "crypto/limits.hh"
#include "crypto/openssl_handles.hh"
#include "crypto/random.hh"
#include "crypto/setup.hh"
#include "crypto/tagged_random.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("crypto.SecretKey");

namespace crypto {

namespace {

// Spelled as single characters so that there is no terminating zero and sizeof gives the marker's
// length, which the copy and the comparison below rely on.
constexpr char salted_magic[limits::salted_magic_size] = {'S', 'a', 'l', 't', 'e', 'd', '_', '_'};
constexpr const char* text_not_salted = "the data is not in the salted password format";
constexpr const char* text_unreadable_plaintext =
    "the decrypted data holds no object (wrong password or damaged data): %s";
constexpr const char* text_key_too_long = "the derived cipher key is longer than 64 bytes";

// EVP's update calls take int lengths: larger inputs go in slices.
constexpr std::size_t update_slice = std::size_t(1) << 30;

using CipherUpdate = int (*)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int);

// Runs `update` over all of `in`, writing from `out`; the length written.
std::size_t update_all(EVP_CIPHER_CTX* context, CipherUpdate update, unsigned char* out,
                       const unsigned char* in, std::size_t size, const char* site) {
  // Counts output, not input: a block cipher holds back an incomplete block, so 20 bytes into
  // AES-CBC encryption yield 16 here and the rest comes from the caller's final call.
  std::size_t written = 0;
  // The body runs at least once, so an empty input still makes one update call, with length 0. An
  // input of 2^31 + 5 bytes goes in as two slices of 2^30 and one of 5.
  do {
    std::size_t slice = size < update_slice ? size : update_slice;
    int length = 0;
    if (update(context, out + written, &length, in, static_cast<int>(slice)) <= 0)
      raise_openssl_error(site);
    written += static_cast<std::size_t>(length);
    in += slice;
    size -= slice;
  } while (size > 0);
  return written;
}

// Key and IV derived from the password and salt; wiped when it goes away.
struct DerivedKey {
  unsigned char key[limits::derived_key_room];
  unsigned char iv[limits::derived_iv_room];
  // Runs on exceptions too, so a failed encryption or decryption leaves no key or IV on the stack.
  ~DerivedKey() {
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(iv, sizeof iv);
  }
};

// Repeatable by design: the same salt, password, cipher and digest give the same key and IV, which
// is how decryption gets back what encryption used. The salt must point at 8 readable bytes, the
// amount EVP_BytesToKey takes.
void derive(DerivedKey& derived, const unsigned char* salt, const Bytes& password,
            const EVP_CIPHER* cipher, const EVP_MD* md) {
  VIMO_ASSERT(password.data() != nullptr);
  // EVP_BytesToKey writes as many bytes as the cipher asks for and knows nothing of the arrays'
  // sizes, so this check has to come first.
  if (EVP_CIPHER_get_key_length(cipher) > static_cast<int>(limits::derived_key_room) ||
      EVP_CIPHER_get_iv_length(cipher) > static_cast<int>(limits::derived_iv_room))
    throw Error(text_key_too_long);
  // Returns the key length, hence 0 means failure.
  int length = EVP_BytesToKey(cipher, md, salt, password.data(), static_cast<int>(password.size()),
                              1, derived.key, derived.iv);
  if (length <= 0) raise_openssl_error("deriving the cipher key failed: %s");
}

}  // namespace

SecretKey::SecretKey() { require(); }

SecretKey::SecretKey(CipherAlgorithm cipher, const std::string& password, DigestAlgorithm digest)
    : cipher_(cipher), password_(password), digest_(digest) {
  require();
}

SecretKey::SecretKey(CipherAlgorithm cipher, Bytes&& password, DigestAlgorithm digest)
    : cipher_(cipher), password_(std::move(password)), digest_(digest) {
  require();
}

SecretKey::SecretKey(Bytes::Blank blank) : password_(blank) { require(); }

SecretKey::SecretKey(const SecretKey& other)
    : cipher_(other.cipher_), password_(other.password_), digest_(other.digest_) {
  require();
}

// Does not call require(), unlike the other constructors: the source object already went through
// it, and this one is noexcept.
SecretKey::SecretKey(SecretKey&& other) noexcept
    : cipher_(other.cipher_), password_(std::move(other.password_)), digest_(other.digest_) {}

// Copies into a temporary first and then moves from it, so a copy that throws leaves this key as
// it was.
SecretKey& SecretKey::operator=(const SecretKey& other) {
  if (this != &other) *this = SecretKey(other);
  return *this;
}

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept {
  // Without this test a self-move would wipe the password and then move the wiped bytes onto
  // themselves.
  if (this != &other) {
    // The old password is overwritten while this object still owns its storage; after the move it
    // would be out of reach.
    password_.wipe();
    cipher_ = other.cipher_;
    password_ = std::move(other.password_);
    digest_ = other.digest_;
  }
  return *this;
}

SecretKey::~SecretKey() { password_.wipe(); }

// The division drops a remainder: 256 bits give 32 random bytes, and 130 bits give 16. A negative
// count must not reach the cast to an unsigned size, hence the assertion.
SecretKey SecretKey::generate(CipherAlgorithm cipher, int bits, DigestAlgorithm digest) {
  VIMO_LOG(2, "generating a %s-bit secret key for %s", bits, cipher);
  VIMO_ASSERT(bits >= 0);
  return SecretKey(cipher, random_buffer(static_cast<std::size_t>(bits / 8)), digest);
}

namespace {
// The length of a SHA-256 digest. Generating and checking share it, so that both split the
// password at the same place.
constexpr std::size_t tag_bytes = 32;
}  // namespace

// The tag comes on top of the random bytes: 256 bits give a 64-byte password, 32 random bytes and
// 32 of digest, and size() and bits() report that whole length.
SecretKey SecretKey::generate_tagged(CipherAlgorithm cipher, int bits, DigestAlgorithm digest,
                                     const std::string& label) {
  VIMO_LOG(2, "generating a tagged %s-bit secret key for %s", bits, cipher);
  VIMO_ASSERT(bits >= 0);
  return SecretKey(cipher, tagged_random(static_cast<std::size_t>(bits / 8), tag_bytes, label),
                   digest);
}

bool SecretKey::tagged(const std::string& label) const {
  return carries_tag(password_, tag_bytes, label);
}

// Keys with the same password still differ when their cipher or digest differs, as each of these
// changes what they encrypt to.
bool SecretKey::operator==(const SecretKey& other) const {
  if (this == &other) return true;
  return cipher_ == other.cipher_ && digest_ == other.digest_ &&
         BytesView(password_) == BytesView(other.password_);
}

// The cipher appears as its numeric selector. The log lines in encrypt and decrypt print the key
// through this, so the password must stay out of it.
void SecretKey::print(std::ostream& out) const {
  out << "(secret key " << static_cast<std::int32_t>(cipher_) << ", " << password_.size()
      << " bytes)";
}

Bytes SecretKey::encrypt(const BytesView& data) const {
  VIMO_LOG(2, "encrypting %s bytes with %s", data.size(), *this);
  return encrypt_with_secret(data, password_, cipher_by_algorithm(cipher_),
                             digest_by_algorithm(digest_));
}

Bytes SecretKey::decrypt(const Bytes& data) const {
  VIMO_LOG(2, "decrypting %s bytes with %s", data.size(), *this);
  return decrypt_with_secret(data, password_, cipher_by_algorithm(cipher_),
                             digest_by_algorithm(digest_));
}

// A new salt on each call makes the same data and password encrypt to different bytes every time.
// The salt is not secret and travels in the header.
Bytes encrypt_with_secret(const BytesView& data, const Bytes& password, const EVP_CIPHER* cipher,
                          const EVP_MD* md) {
  VIMO_LOG(2, "salted encryption of %s bytes", data.size());
  require();
  unsigned char salt[limits::salt_size];
  random_bytes(salt, sizeof salt);
  DerivedKey derived;
  derive(derived, salt, password, cipher, md);
  CipherCtxPtr context(EVP_CIPHER_CTX_new());
  if (!context) raise_openssl_error("creating a cipher context failed: %s");
  if (EVP_EncryptInit_ex(context.get(), cipher, nullptr, derived.key, derived.iv) <= 0)
    raise_openssl_error("encryption initialisation failed: %s");
  int block = EVP_CIPHER_get_block_size(cipher);
  // Room for the worst case: padding adds at most one block. For 20 bytes under AES-CBC there are
  // 36 bytes behind the header; the update fills 16 and the final call 16, and the resize at the
  // end keeps those 32.
  Bytes result(static_cast<std::int64_t>(data.size()) + block +
               static_cast<std::int64_t>(limits::salted_header_size));
  std::memcpy(result.data(), salted_magic, sizeof salted_magic);
  std::memcpy(result.data() + limits::salted_magic_size, salt, sizeof salt);
  unsigned char* out = result.data() + limits::salted_header_size;
  static const unsigned char nothing[1] = {0};
  // A default view has a null data pointer; the update call for empty input gets a valid address
  // instead.
  const unsigned char* in = data.data() ? data.data() : nothing;
  std::size_t updated = update_all(context.get(), EVP_EncryptUpdate, out, in, data.size(),
                                   "encryption update failed: %s");
  int finished = 0;
  if (EVP_EncryptFinal_ex(context.get(), out + updated, &finished) <= 0)
    raise_openssl_error("encryption finalisation failed: %s");
  result.resize(limits::salted_header_size + updated + static_cast<std::size_t>(finished));
  return result;
}

void raise_unreadable_plaintext(const std::exception& cause) {
  throw Error(vimo::format_string(text_unreadable_plaintext, cause.what()));
}

Bytes decrypt_with_secret(const Bytes& data, const Bytes& password, const EVP_CIPHER* cipher,
                          const EVP_MD* md) {
  VIMO_LOG(2, "salted decryption of %s bytes", data.size());
  VIMO_LOG(4, "data %s", data);
  require();
  // The length test comes first, so neither the comparison here nor the reading of the salt below
  // can run past the end of short data.
  if (data.size() < limits::salted_header_size ||
      std::memcmp(data.data(), salted_magic, sizeof salted_magic) != 0)
    throw Error(text_not_salted);
  DerivedKey derived;
  derive(derived, data.data() + limits::salted_magic_size, password, cipher, md);
  CipherCtxPtr context(EVP_CIPHER_CTX_new());
  if (!context) raise_openssl_error("creating a cipher context failed: %s");
  if (EVP_DecryptInit_ex(context.get(), cipher, nullptr, derived.key, derived.iv) <= 0)
    raise_openssl_error("decryption initialisation failed: %s");
  int block = EVP_CIPHER_get_block_size(cipher);
  std::size_t body = data.size() - limits::salted_header_size;
  // EVP may write up to a block more than it was given during decryption, so the buffer is larger
  // than the plaintext can be.
  Bytes result(static_cast<std::int64_t>(body) + block);
  std::size_t updated = 0;
  try {
    updated =
        update_all(context.get(), EVP_DecryptUpdate, result.data(),
                   data.data() + limits::salted_header_size, body, "decryption update failed: %s");
  } catch (...) {
    // Earlier slices may already have left plaintext in the buffer.
    result.wipe();
    throw;
  }
  int finished = 0;
  // The padding of the last block is checked here, which is where a wrong password usually shows.
  // The output so far is wiped before the error is raised.
  if (EVP_DecryptFinal_ex(context.get(), result.data() + updated, &finished) <= 0) {
    result.wipe();
    raise_openssl_error("decryption finalisation failed (wrong password or damaged data): %s");
  }
  // Cuts off the padding and the spare room. For 20 plain bytes under AES-CBC the body is 32
  // bytes: the update releases 16, the final call 4.
  result.resize(updated + static_cast<std::size_t>(finished));
  return result;
}

}  // namespace crypto

namespace vimo::serialization {

// The order cipher, password, digest is the format; read takes the fields in the same order.
void BinaryForm<crypto::SecretKey>::write(ObjectWriter& out, const crypto::SecretKey& key) {
  out.write_checked(static_cast<std::uint32_t>(key.cipher_));
  out.write_object(key.password_.buffer());
  out.write_checked(static_cast<std::uint32_t>(key.digest_));
}

// Reads into locals first, so the key keeps its old value when the input ends early or is
// malformed.
void BinaryForm<crypto::SecretKey>::read(ObjectReader& in, crypto::SecretKey& key, VersionTag) {
  std::uint16_t cipher = 0, digest = 0;
  crypto::Bytes password;
  in.read(cipher);
  try {
    in.read_object(password.buffer());
    in.read(digest);
  } catch (...) {
    // The password may be wholly or partly read when a later read fails, and these bytes are wiped
    // before the local goes.
    password.wipe();
    throw;
  }
  // From here on nothing more is read, and the old password can be given up.
  key.password_.wipe();
  key.cipher_ = static_cast<crypto::CipherAlgorithm>(cipher);
  key.password_ = std::move(password);
  key.digest_ = static_cast<crypto::DigestAlgorithm>(digest);
}

}  // namespace vimo::serialization
