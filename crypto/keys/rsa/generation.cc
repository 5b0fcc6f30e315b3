#include "crypto/keys/rsa/generation.hh"

#include <mutex>

#include <openssl/core_names.h>
#include <openssl/rsa.h>

#include "crypto/error.hh"
#include "crypto/keys/rsa_context.hh"
#include "crypto/limits.hh"
#include "crypto/setup.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("crypto.KeyPair");

namespace crypto::rsa {

namespace {

constexpr const char* text_bad_size = "RSA keys of %s bits cannot be generated";

// The shared key-generation context: made on first use, kept to process
// exit; generations hold the mutex while they set the size and generate.
class Generator {
 public:
  Generator() {
    context_.reset(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    if (!context_) raise_openssl_error("creating the key generation context failed: %s");
    if (EVP_PKEY_keygen_init(context_.get()) <= 0)
      raise_openssl_error("initialising key generation failed: %s");
  }
  PkeyPtr generate(int bits) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (EVP_PKEY_CTX_set_rsa_keygen_bits(context_.get(), bits) <= 0)
      raise_openssl_error("setting the key size failed: %s");
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_keygen(context_.get(), &key) <= 0)
      raise_openssl_error("generating the key failed: %s");
    VIMO_ASSERT(key);
    return PkeyPtr(key);
  }

 private:
  std::mutex mutex_;
  PkeyCtxPtr context_;
};

}  // namespace

std::pair<PublicKey, PrivateKey> generate_key_pair(int bits) {
  VIMO_LOG_SCOPE(2, "generating a %s-bit RSA key", bits);
  require();
  // OpenSSL would spend minutes on a huge size and refuses tiny ones late.
  if (bits < limits::rsa_generate_bits_min || bits > limits::rsa_generate_bits_max)
    throw Error(vimo::format_string(text_bad_size, bits));
  static Generator generator;
  PkeyPtr key = generator.generate(bits);
  PublicKey public_half(key_number(key.get(), OSSL_PKEY_PARAM_RSA_N).release(),
                        key_number(key.get(), OSSL_PKEY_PARAM_RSA_E).release());
  PrivateKey private_half(key.get());
  (void)key.release();
  return {std::move(public_half), std::move(private_half)};
}

}  // namespace crypto::rsa
