/*
 * Derives a 256-bit AES-GCM key from a content key's password and uses it to seal and open blocks
 * laid out as nonce, ciphertext, tag. The in-place pair does the cryptographic work; seal and open
 * allocate buffers in that layout and delegate to it. Both directions must feed OpenSSL in the
 * same order: key and nonce, then the context, then the text, with the tag read after sealing
 * finishes and set before opening finishes. A key has to be derived, or copied from a derived one,
 * before either direction passes its assertion.
 */
#include "crypto/ciphers/block_key.hh"

#include <cstring>
#include <limits>
#include <memory>
#include <ostream>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include "crypto/random.hh"
#include "crypto/setup.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("crypto.BlockKey");

namespace crypto {

namespace {

/// What the derivation binds the key to: a key for blocks, of this kind.
constexpr char derivation_info[] = "tolvane transfer block key 1";
constexpr const char* text_not_open = "a sealed block did not open: changed, cut or not ours";
constexpr const char* text_too_short =
    "a sealed block of %s bytes is shorter than its nonce and tag";
constexpr const char* text_too_large = "a block of %s bytes is too large to seal";

// Lets unique_ptr release the cipher context on every way out, including the exceptions thrown
// between its creation and the end of a seal or open.
struct ContextFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

Context cipher_context() {
  Context context(EVP_CIPHER_CTX_new());
  if (!context) raise_openssl_error("cannot make a cipher context: %s");
  return context;
}

// Feeds the context as GCM's additional data: a null output pointer tells EVP that the bytes are
// authenticated but not encrypted. It has to run after the key and nonce are set and before any
// text. An empty context is skipped, which gives the same tag as having none.
void add_context(EVP_CIPHER_CTX* c, const BytesView& context, bool sealing) {
  if (context.size() == 0) return;
  int length = 0;
  const auto update = sealing ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  if (update(c, nullptr, &length, context.data(), static_cast<int>(context.size())) != 1)
    raise_openssl_error("cannot take a block's context: %s");
}

}  // namespace

AuthenticationError::AuthenticationError(const std::string& message) : Error(message) {}

// Leaves set_ false, so sealing or opening with such a key stops at the assertion until a derived
// key is assigned to it.
BlockKey::BlockKey() { std::memset(key_, 0, sizeof key_); }

// Only the content key's password bytes enter the derivation; its cipher and digest choices play
// no part. No salt is passed, so two sides holding the same password derive the same key without
// exchanging anything more.
BlockKey::BlockKey(const SecretKey& content_key) {
  require();
  VIMO_ASSERT(content_key.password_.size() > 0);
  // One deleter with two overloads serves both the algorithm and its context.
  struct KdfFree {
    void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
    void operator()(EVP_KDF_CTX* k) const { EVP_KDF_CTX_free(k); }
  };
  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) raise_openssl_error("cannot fetch HKDF: %s");
  std::unique_ptr<EVP_KDF_CTX, KdfFree> context(EVP_KDF_CTX_new(kdf.get()));
  if (!context) raise_openssl_error("cannot make an HKDF context: %s");
  // A writable array, because the OSSL_PARAM constructor takes a non-const char pointer. The
  // length 0 passed with it below makes OpenSSL measure the string itself.
  char digest[] = "SHA256";
  // The const_casts only satisfy the constructors' signatures; the derivation reads these buffers.
  // The info length leaves out the string's terminating zero, and changing any byte of that string
  // changes every derived key, so blocks sealed before would no longer open.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY,
                                        const_cast<unsigned char*>(content_key.password_.data()),
                                        content_key.password_.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(derivation_info),
                                        sizeof derivation_info - 1),
      OSSL_PARAM_construct_end()};
  if (EVP_KDF_derive(context.get(), key_, sizeof key_, params) != 1)
    raise_openssl_error("cannot derive a block key: %s");
  // Set last, so the object counts as usable only once the derivation has succeeded.
  set_ = true;
}

BlockKey::BlockKey(const BlockKey& other) : set_(other.set_) {
  std::memcpy(key_, other.key_, sizeof key_);
}

// The flag travels with the bytes: assigning from a key that was never derived makes this one
// unusable as well.
BlockKey& BlockKey::operator=(const BlockKey& other) {
  std::memcpy(key_, other.key_, sizeof key_);
  set_ = other.set_;
  return *this;
}

// OPENSSL_cleanse rather than memset, since a compiler may drop a plain memset on storage that is
// about to disappear.
BlockKey::~BlockKey() { OPENSSL_cleanse(key_, sizeof key_); }

void BlockKey::print(std::ostream& out) const { out << "AES-256-GCM block key"; }

// With size 100 the buffer holds 128 bytes: the nonce at 0 to 11, the text at 12 to 111 and the
// tag at 112 to 127.
void BlockKey::seal_in_place(unsigned char* sealed, std::size_t size,
                             const BytesView& context) const {
  VIMO_ASSERT(set_);
  // EVP lengths are int, so this check must come before the casts below.
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw Error(vimo::format_string(text_too_large, size));
  // A fresh nonce for each call: repeating one under the same key would break GCM's secrecy and
  // its authentication. It is written straight into the block, where the cipher initialisation
  // then reads it; its 12 bytes are GCM's default IV length, so none is set.
  random_bytes(sealed, nonce_bytes);
  Context c = cipher_context();
  if (EVP_EncryptInit_ex2(c.get(), EVP_aes_256_gcm(), key_, sealed, nullptr) != 1)
    raise_openssl_error("cannot start sealing a block: %s");
  add_context(c.get(), context, true);
  unsigned char* text = sealed + nonce_bytes;
  int length = 0;
  // Input and output are the same address, which EVP allows for an exact overlap. An empty block
  // skips the call and leaves length at 0, yet still gets a tag that covers its context.
  if (size > 0 && EVP_EncryptUpdate(c.get(), text, &length, text, static_cast<int>(size)) != 1)
    raise_openssl_error("cannot seal a block: %s");
  int rest = 0;
  if (EVP_EncryptFinal_ex(c.get(), text + length, &rest) != 1)
    raise_openssl_error("cannot seal a block: %s");
  // The tag exists only after the final call. GCM does not pad, so the ciphertext is exactly size
  // bytes long and the tag starts right behind it.
  if (EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, tag_bytes, text + size) != 1)
    raise_openssl_error("cannot take a block's tag: %s");
}

std::size_t BlockKey::open_in_place(unsigned char* sealed, std::size_t sealed_size,
                                    const BytesView& context) const {
  VIMO_ASSERT(set_);
  // Guards the subtraction below from wrapping around. 27 bytes are refused here, while 28 bytes
  // are an empty block whose tag is still checked.
  if (sealed_size < overhead)
    throw AuthenticationError(vimo::format_string(text_too_short, sealed_size));
  const std::size_t size = sealed_size - overhead;
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw AuthenticationError(vimo::format_string(text_too_large, size));
  Context c = cipher_context();
  if (EVP_DecryptInit_ex2(c.get(), EVP_aes_256_gcm(), key_, sealed, nullptr) != 1)
    raise_openssl_error("cannot start opening a block: %s");
  add_context(c.get(), context, false);
  unsigned char* text = sealed + nonce_bytes;
  int length = 0;
  // Decrypts over the ciphertext before anything is authenticated, so the caller's buffer no
  // longer holds the sealed form afterwards, whether or not the tag matches.
  if (size > 0 && EVP_DecryptUpdate(c.get(), text, &length, text, static_cast<int>(size)) != 1)
    raise_openssl_error("cannot open a block: %s");
  // The expected tag has to be in place before the final call, which does the comparison.
  if (EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, tag_bytes, text + size) != 1)
    raise_openssl_error("cannot check a block's tag: %s");
  int rest = 0;
  if (EVP_DecryptFinal_ex(c.get(), text + length, &rest) != 1) {
    // What was decrypted is not to be trusted: it goes.
    OPENSSL_cleanse(text, size);
    throw AuthenticationError(text_not_open);
  }
  return size;
}

// Copies the plain bytes to their place behind the nonce, then seals them there; the caller's
// input stays untouched.
Bytes BlockKey::seal(const BytesView& plain, const BytesView& context) const {
  Bytes sealed(static_cast<std::int64_t>(plain.size() + overhead));
  if (plain.size() > 0) std::memcpy(sealed.data() + nonce_bytes, plain.data(), plain.size());
  seal_in_place(sealed.data(), plain.size(), context);
  return sealed;
}

// Works on a copy because opening overwrites its input. The copy then holds plaintext and is wiped
// once the result has been taken out of it.
Bytes BlockKey::open(const BytesView& sealed, const BytesView& context) const {
  Bytes copy(sealed.data(), sealed.size());
  const std::size_t size = open_in_place(copy.data(), copy.size(), context);
  Bytes plain(static_cast<std::int64_t>(size));
  if (size > 0) std::memcpy(plain.data(), copy.data() + nonce_bytes, size);
  copy.wipe();
  return plain;
}

}  // namespace crypto
