#pragma once
// Internal: the OpenSSL algorithm objects behind the selectors, fetched once
// by the set-up.

#include <openssl/evp.h>

namespace crypto::detail {

constexpr int digest_count = 7;
constexpr int cipher_count = 11;

/// OpenSSL's fetch name for a selector value, or null when this OpenSSL has
/// no such algorithm.
const char* digest_fetch_name(int index);
const char* cipher_fetch_name(int index);

/// The fetched object (null when unavailable); runs the set-up first.
const EVP_MD* fetched_digest(int index);
const EVP_CIPHER* fetched_cipher(int index);

}  // namespace crypto::detail
