#pragma once
// Internal: building RSA EVP_PKEYs from their numbers.

#include <initializer_list>
#include <utility>

#include <openssl/bn.h>

#include "crypto/openssl_handles.hh"

namespace crypto::rsa::detail {

using Number = std::pair<const char*, const BIGNUM*>;

/// A new RSA key from named numbers (OSSL_PKEY_PARAM_RSA_*); `with_private`
/// selects a key pair over a public key. Raises crypto::Error.
PkeyPtr build_key(std::initializer_list<Number> numbers, bool with_private);

/// compare_numbers of one named number of two keys.
int compare_key_numbers(const EVP_PKEY* a, const EVP_PKEY* b, const char* name);

/// Checks numbers read from outside data, modulus first: the modulus within
/// the accepted sizes, every other number present and no longer than it.
/// Raises FormatError naming `what`.
void check_read_numbers(std::initializer_list<const BIGNUM*> numbers, const char* what);

/// Whether `key` is an RSA key.
bool is_rsa(const EVP_PKEY* key);

}  // namespace crypto::rsa::detail
