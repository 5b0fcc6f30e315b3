#pragma once
// The program's numbering of key, digest and cipher algorithms. The numbers
// are stored in files and sent between components: never renumber.

#include <cstdint>
#include <iosfwd>

#include <openssl/evp.h>

namespace crypto {

/// Public-key algorithms.
enum class KeyAlgorithm : std::int32_t {
  rsa = 0,
};

/// Digests. `sha` is SHA-0, which this OpenSSL no longer has: selecting it
/// raises crypto::Error.
enum class DigestAlgorithm : std::int32_t {
  md5 = 0,
  sha = 1,
  sha1 = 2,
  sha224 = 3,
  sha256 = 4,
  sha384 = 5,
  sha512 = 6,
};

/// Block ciphers in CBC mode with PKCS#7 padding. `idea_cbc` is not in this
/// OpenSSL and raises crypto::Error when selected; the DES family, RC2,
/// Blowfish and CAST come from the legacy provider.
enum class CipherAlgorithm : std::int32_t {
  des_cbc = 0,
  des_ede_cbc = 1,
  des_ede3_cbc = 2,
  desx_cbc = 3,
  idea_cbc = 4,
  rc2_cbc = 5,
  bf_cbc = 6,
  cast5_cbc = 7,
  aes_128_cbc = 8,
  aes_192_cbc = 9,
  aes_256_cbc = 10,
};

/// Name of the RSA key implementations in the named-field class registries
/// (one registry for public, one for private keys); stored in documents.
extern const char* const rsa_type_name;

/// Stream output of the names; a value outside the enumeration raises
/// crypto::Error carrying the number.
std::ostream& operator<<(std::ostream& out, KeyAlgorithm algorithm);
std::ostream& operator<<(std::ostream& out, DigestAlgorithm algorithm);
std::ostream& operator<<(std::ostream& out, CipherAlgorithm algorithm);

/// The OpenSSL object of a selector; an unknown value or an algorithm this
/// OpenSSL does not provide raises crypto::Error.
const EVP_MD* digest_by_algorithm(DigestAlgorithm algorithm);
const EVP_CIPHER* cipher_by_algorithm(CipherAlgorithm algorithm);

}  // namespace crypto
