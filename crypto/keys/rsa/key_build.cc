/*
 * Builds OpenSSL RSA keys from named big numbers and gives the public and private key classes
 * their shared checks, comparison and printing. The readers run check_read_numbers first and then
 * build_key, which itself tests only that no number is null. Nothing here keeps state between
 * calls, and a built key belongs to the caller.
 */
#include "crypto/keys/rsa/key_build.hh"

#include <memory>
#include <ostream>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include "crypto/error.hh"
#include "crypto/keys/rsa_context.hh"
#include "crypto/limits.hh"
#include "crypto/raw_form.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"

namespace crypto::rsa::detail {

namespace {
struct ParamBldDeleter {
  void operator()(OSSL_PARAM_BLD* builder) const { OSSL_PARAM_BLD_free(builder); }
};
struct ParamDeleter {
  void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
}  // namespace

// The numbers stay with the caller: OpenSSL copies them on the way into the key, so they may be
// freed once this returns.
PkeyPtr build_key(const std::vector<Number>& numbers, bool with_private) {
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldDeleter> builder(OSSL_PARAM_BLD_new());
  if (!builder) raise_openssl_error("creating the RSA key object failed: %s");
  // The builder stores only the BIGNUM pointers, so each number must live until
  // OSSL_PARAM_BLD_to_param has copied the values.
  for (const Number& number : numbers) {
    VIMO_ASSERT(number.second);
    if (!OSSL_PARAM_BLD_push_BN(builder.get(), number.first, number.second))
      raise_openssl_error("creating the RSA key object failed: %s");
  }
  std::unique_ptr<OSSL_PARAM, ParamDeleter> params(OSSL_PARAM_BLD_to_param(builder.get()));
  if (!params) raise_openssl_error("creating the RSA key object failed: %s");
  PkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (!context || EVP_PKEY_fromdata_init(context.get()) <= 0)
    raise_openssl_error("creating the key failed: %s");
  EVP_PKEY* key = nullptr;
  // The selection decides which parameters are imported; with EVP_PKEY_PUBLIC_KEY the result holds
  // no private number.
  if (EVP_PKEY_fromdata(context.get(), &key, with_private ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                        params.get()) <= 0)
    raise_openssl_error("attaching the RSA key failed: %s");
  return PkeyPtr(key);
}

// Both fetched numbers are temporaries that live to the end of the full expression, so the raw
// pointers stay valid during the comparison.
int compare_key_numbers(const EVP_PKEY* a, const EVP_PKEY* b, const char* name) {
  return compare_numbers(key_number(a, name).get(), key_number(b, name).get());
}

void check_read_numbers(const std::vector<const BIGNUM*>& numbers, const char* what) {
  // An empty list and a null first entry end in the same error.
  const BIGNUM* modulus = numbers.empty() ? nullptr : numbers.front();
  if (!modulus) throw FormatError(vimo::format_string("%s lacks its modulus", what));
  int bits = BN_num_bits(modulus);
  if (bits < limits::rsa_modulus_bits_min || bits > limits::rsa_modulus_bits_max)
    throw FormatError(vimo::format_string("%s has a modulus of %s bits, outside %s to %s", what,
                                          bits, limits::rsa_modulus_bits_min,
                                          limits::rsa_modulus_bits_max));
  for (const BIGNUM* number : numbers) {
    if (!number) throw FormatError(vimo::format_string("%s lacks a number", what));
    // Equal length passes: beside a 2048-bit modulus a 2048-bit number is accepted and a 2049-bit
    // one refused.
    if (BN_num_bits(number) > bits)
      throw FormatError(vimo::format_string("%s holds a number longer than its modulus", what));
  }
}

bool is_rsa(const EVP_PKEY* key) { return EVP_PKEY_is_a(key, "RSA") == 1; }

void print_key(std::ostream& out, const EVP_PKEY* key, const char* marker,
               const std::array<EVP_PKEY_CTX*, 3>& contexts) {
  VIMO_ASSERT(key);
  BignumPtr n = key_number(key, OSSL_PKEY_PARAM_RSA_N);
  BignumPtr e = key_number(key, OSSL_PKEY_PARAM_RSA_E);
  VIMO_ASSERT(n && e);
  out << '<' << n.get() << ", " << e.get() << marker << ">(";
  // Empty before the first padding only, which gives "(a, b, c)" without a trailing comma.
  const char* separator = "";
  for (EVP_PKEY_CTX* context : contexts) {
    out << separator;
    print_context_padding(out, context);
    separator = ", ";
  }
  out << ')';
}

}  // namespace crypto::rsa::detail
