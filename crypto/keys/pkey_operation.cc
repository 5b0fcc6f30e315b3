#include "crypto/keys/pkey_operation.hh"

#include <algorithm>

#include <openssl/err.h>

#include "crypto/ciphers/secret_key.hh"
#include "crypto/error.hh"
#include "crypto/limits.hh"
#include "crypto/raw_form.hh"
#include "crypto/setup.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("crypto.pkey_operation");

namespace crypto {

namespace {
constexpr const char* text_key_too_small = "a %s-bit key is too small for an envelope";
constexpr const char* text_too_long = "the sealed key of %s bytes does not fit a %s-bit key";

int key_bits(EVP_PKEY_CTX* context) {
  VIMO_ASSERT(context);
  EVP_PKEY* key = EVP_PKEY_CTX_get0_pkey(context);
  VIMO_ASSERT(key);
  return EVP_PKEY_get_bits(key);
}
}  // namespace

Bytes run_pkey_operation(const BytesView& input, EVP_PKEY_CTX* context, PkeyOperation operation) {
  require();
  VIMO_ASSERT(context);
  VIMO_ASSERT_MSG(input.size() * 8 <= static_cast<std::size_t>(key_bits(context)),
                  "input of %s bytes is longer than the key", input.size());
  VIMO_ASSERT(input.data() != nullptr);
  std::size_t length = 0;
  if (operation(context, nullptr, &length, input.data(), input.size()) <= 0)
    raise_openssl_error("querying the size of a key operation failed: %s");
  Bytes output(static_cast<std::int64_t>(length));
  if (operation(context, output.data(), &length, input.data(), input.size()) <= 0) {
    output.wipe();
    raise_openssl_error("the key operation failed: %s");
  }
  // No shrink: that would free a copy of a decrypted key uncleared.
  output.resize(length);
  return output;
}

Bytes pkey_operation(const Bytes& input, EVP_PKEY_CTX* context, PkeyOperation operation) {
  VIMO_LOG(2, "key operation over %s bytes", input.size());
  VIMO_LOG(4, "input %s", input);
  require();
  return run_pkey_operation(input, context, operation);
}

bool pkey_verify(const Bytes& signature, const Bytes& data, EVP_PKEY_CTX* context,
                 PkeyVerifier verifier) {
  VIMO_LOG(2, "verifying a signature of %s bytes", signature.size());
  VIMO_LOG(4, "signature %s", signature);
  VIMO_LOG(4, "data %s", data);
  require();
  VIMO_ASSERT(context);
  // A signature of another length than the key's blocks (an empty one
  // included) cannot match; say so without asking OpenSSL, which would
  // report it as an error.
  EVP_PKEY* key = EVP_PKEY_CTX_get0_pkey(context);
  if (key && signature.size() != static_cast<std::size_t>(EVP_PKEY_get_size(key))) return false;
  VIMO_ASSERT(signature.data() != nullptr);
  VIMO_ASSERT(data.data() != nullptr);
  int result = verifier(context, signature.data(), signature.size(), data.data(), data.size());
  if (result == 1) return true;
  if (result == 0) {
    // A mismatch leaves OpenSSL's reason queued; it is an answer, not an error.
    ERR_clear_error();
    return false;
  }
  raise_openssl_error("verifying a signature failed: %s");
}

int envelope_overhead() {
  static const int overhead = [] {
    SecretKey probe =
        SecretKey::generate(CipherAlgorithm::aes_256_cbc, 256, DigestAlgorithm::sha256);
    Bytes form = raw_form(probe);
    int bits = static_cast<int>(form.size() * 8);
    form.wipe();
    VIMO_ASSERT(bits >= 256);
    return bits - 256;
  }();
  return overhead;
}

Bytes seal_with_key(const BytesView& data, EVP_PKEY_CTX* context, PkeyOperation operation,
                    int padding_bits) {
  VIMO_LOG(2, "sealing %s bytes", data.size());
  require();
  int overhead = envelope_overhead();
  int bits = key_bits(context);
  // Keys come from peers too: a key too small for an envelope is an error.
  if (bits < overhead + padding_bits) throw Error(vimo::format_string(text_key_too_small, bits));
  int password_bits = std::min(bits - overhead - padding_bits, limits::envelope_password_bits_cap);
  SecretKey one_time =
      SecretKey::generate(CipherAlgorithm::aes_256_cbc, password_bits, DigestAlgorithm::sha256);
  Bytes sealed_data = one_time.encrypt(data);
  Bytes key_form = raw_form(one_time);
  Bytes sealed_key = run_pkey_operation(key_form, context, operation);
  key_form.wipe();
  return raw_form(sealed_key, sealed_data);
}

Bytes open_with_key(const Bytes& envelope, EVP_PKEY_CTX* context, PkeyOperation operation) {
  VIMO_LOG(2, "opening an envelope of %s bytes", envelope.size());
  VIMO_LOG(4, "envelope %s", envelope);
  require();
  Bytes sealed_key, sealed_data;
  {
    const vimo::ReadOnlyWeakBuffer view = BytesView(envelope);  // the stream refers to it
    vimo::InputBufferStream in(view);
    vimo::serialization::BinaryReader reader(in.stream, envelope.size());
    reader.read_object(sealed_key);
    reader.read_object(sealed_data);
  }
  // The envelope comes from outside: an oversized key block is bad data,
  // not a caller's mistake.
  int bits = key_bits(context);
  if (sealed_key.size() * 8 > static_cast<std::size_t>(bits))
    throw Error(vimo::format_string(text_too_long, sealed_key.size(), bits));
  if (!sealed_key.data()) throw Error(vimo::format_string(text_too_long, 0, bits));
  Bytes key_form = run_pkey_operation(sealed_key, context, operation);
  SecretKey one_time(Bytes::Blank{});
  try {
    read_raw(key_form, one_time);
  } catch (...) {
    key_form.wipe();
    throw;
  }
  key_form.wipe();
  return one_time.decrypt(sealed_data);
}

}  // namespace crypto
