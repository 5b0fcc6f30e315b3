#pragma once
// RSA operation contexts, their padding, and big numbers as text.

#include <cstdint>
#include <iosfwd>
#include <string>

#include <openssl/bn.h>
#include <openssl/evp.h>

#include "crypto/openssl_handles.hh"

namespace crypto {

/// Initialiser of an operation context: EVP_PKEY_encrypt_init and friends.
using PkeyInit = int (*)(EVP_PKEY_CTX*);

/// A new context for `key`, initialised by `init`, with RSA padding
/// `padding`. Never null; failures raise crypto::Error and free what was made.
PkeyCtxPtr make_pkey_context(EVP_PKEY* key, PkeyInit init, int padding);

/// The padding of a key's encryption or decryption context by its format
/// version: 0 OAEP, 1 PKCS #1 v1.5. Stored keys keep the padding they were
/// made with. Another version raises crypto::Error carrying it.
int padding_for_version(std::uint16_t version);

/// Bits of one RSA block the context's padding takes: 88 for PKCS #1 v1.5,
/// 336 for OAEP (SHA-1), 0 for none, 24 for X9.31; other paddings raise.
int context_padding(EVP_PKEY_CTX* context);

/// Short name of the context's padding.
void print_context_padding(std::ostream& out, EVP_PKEY_CTX* context);

/// Hexadecimal, abbreviated as "first 25 ... N bytes ... last 25" when long.
std::ostream& operator<<(std::ostream& out, const BIGNUM* number);

/// Full upper-case hexadecimal text (OpenSSL's BN_bn2hex); vimo::Error on failure.
std::string bignum_to_hex(const BIGNUM* const& number);
/// A new number from hexadecimal text (BN_hex2bn: optional minus, the longest
/// run of digits); text that starts with no digit raises vimo::Error.
BIGNUM* hex_to_bignum(const std::string& text);

/// A copy of one RSA number of `key` (OSSL_PKEY_PARAM_RSA_*), or null when the
/// key has no such number.
BignumPtr key_number(const EVP_PKEY* key, const char* name);

/// Compares like BN_cmp, with an absent number equal to another absent one
/// and unequal to a present one.
int compare_numbers(const BIGNUM* a, const BIGNUM* b);

}  // namespace crypto
