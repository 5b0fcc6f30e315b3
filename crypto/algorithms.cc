/*
 * Turns the program's algorithm numbers into names and OpenSSL objects. A lookup checks the
 * number's range, asks the table in detail for the fetched object and raises Error if there is
 * none. Two sets of names exist side by side: short ones for streams and messages, and the ones
 * OpenSSL knows, where null marks an algorithm that cannot be fetched. A new enumerator needs a
 * case in both.
 */
#include "crypto/algorithms.hh"

#include <ostream>

#include <openssl/err.h>

#include "crypto/detail/algorithm_table.hh"
#include "crypto/error.hh"
#include "crypto/setup.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("crypto.algorithms");

namespace crypto {

namespace {

constexpr const char* text_bad_key_algorithm = "unknown key algorithm %s";
constexpr const char* text_bad_digest = "unknown digest algorithm %s";
constexpr const char* text_bad_cipher = "unknown cipher algorithm %s";
constexpr const char* text_no_digest = "the digest %s is not available in this OpenSSL";
constexpr const char* text_no_cipher = "the cipher %s is not available in this OpenSSL";

// The switch has no default, so compilers can warn about an enumerator without a case. A number
// outside the enumeration, which a cast can produce, falls through to the throw.
const char* name_of(KeyAlgorithm algorithm) {
  switch (algorithm) {
    case KeyAlgorithm::rsa:
      return "rsa";
  }
  throw Error(vimo::format_string(text_bad_key_algorithm, static_cast<std::int32_t>(algorithm)));
}

const char* name_of(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::md5:
      return "md5";
    case DigestAlgorithm::sha:
      return "sha";
    case DigestAlgorithm::sha1:
      return "sha1";
    case DigestAlgorithm::sha224:
      return "sha224";
    case DigestAlgorithm::sha256:
      return "sha256";
    case DigestAlgorithm::sha384:
      return "sha384";
    case DigestAlgorithm::sha512:
      return "sha512";
  }
  // Shown as a signed number, so a selector of -1 reads "-1" in the message.
  throw Error(vimo::format_string(text_bad_digest, static_cast<std::int32_t>(algorithm)));
}

// These names differ from the enumerators in places: des_ede_cbc prints "ede2" and des_ede3_cbc
// prints "ede3".
const char* name_of(CipherAlgorithm algorithm) {
  switch (algorithm) {
    case CipherAlgorithm::des_cbc:
      return "des";
    case CipherAlgorithm::des_ede_cbc:
      return "ede2";
    case CipherAlgorithm::des_ede3_cbc:
      return "ede3";
    case CipherAlgorithm::desx_cbc:
      return "desx";
    case CipherAlgorithm::idea_cbc:
      return "idea";
    case CipherAlgorithm::rc2_cbc:
      return "rc2";
    case CipherAlgorithm::bf_cbc:
      return "blowfish";
    case CipherAlgorithm::cast5_cbc:
      return "cast5";
    case CipherAlgorithm::aes_128_cbc:
      return "aes128";
    case CipherAlgorithm::aes_192_cbc:
      return "aes192";
    case CipherAlgorithm::aes_256_cbc:
      return "aes256";
  }
  throw Error(vimo::format_string(text_bad_cipher, static_cast<std::int32_t>(algorithm)));
}

}  // namespace

namespace detail {

// Takes the enumerator's number, so 4 gives "SHA2-256". Null is returned both for SHA-0 and for a
// number outside the enumeration; it does not throw.
const char* digest_fetch_name(int index) {
  switch (static_cast<DigestAlgorithm>(index)) {
    case DigestAlgorithm::md5:
      return "MD5";
    case DigestAlgorithm::sha:
      return nullptr;
    case DigestAlgorithm::sha1:
      return "SHA1";
    case DigestAlgorithm::sha224:
      return "SHA2-224";
    case DigestAlgorithm::sha256:
      return "SHA2-256";
    case DigestAlgorithm::sha384:
      return "SHA2-384";
    case DigestAlgorithm::sha512:
      return "SHA2-512";
  }
  return nullptr;
}

// The cipher counterpart: 8 gives "AES-128-CBC", while 4 (IDEA) and unknown numbers give null.
const char* cipher_fetch_name(int index) {
  switch (static_cast<CipherAlgorithm>(index)) {
    case CipherAlgorithm::des_cbc:
      return "DES-CBC";
    case CipherAlgorithm::des_ede_cbc:
      return "DES-EDE-CBC";
    case CipherAlgorithm::des_ede3_cbc:
      return "DES-EDE3-CBC";
    case CipherAlgorithm::desx_cbc:
      return "DESX-CBC";
    case CipherAlgorithm::idea_cbc:
      return nullptr;
    case CipherAlgorithm::rc2_cbc:
      return "RC2-CBC";
    case CipherAlgorithm::bf_cbc:
      return "BF-CBC";
    case CipherAlgorithm::cast5_cbc:
      return "CAST5-CBC";
    case CipherAlgorithm::aes_128_cbc:
      return "AES-128-CBC";
    case CipherAlgorithm::aes_192_cbc:
      return "AES-192-CBC";
    case CipherAlgorithm::aes_256_cbc:
      return "AES-256-CBC";
  }
  return nullptr;
}

}  // namespace detail

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this source. Changing the text would break stored documents.
const char* const rsa_type_name = "rsa";

std::ostream& operator<<(std::ostream& out, KeyAlgorithm algorithm) {
  // The name is looked up before anything is written, so an unknown value throws and leaves the
  // stream as it was.
  return out << name_of(algorithm);
}
std::ostream& operator<<(std::ostream& out, DigestAlgorithm algorithm) {
  return out << name_of(algorithm);
}
std::ostream& operator<<(std::ostream& out, CipherAlgorithm algorithm) {
  return out << name_of(algorithm);
}

const EVP_MD* digest_by_algorithm(DigestAlgorithm algorithm) {
  // As an unsigned number a negative selector becomes huge, -1 turning into 4294967295, so the
  // single comparison below refuses both ends of the range. It also keeps a bad index away from
  // the table.
  auto value = static_cast<std::uint32_t>(algorithm);
  VIMO_LOG(2, "digest for selector %s", value);
  if (value >= static_cast<std::uint32_t>(detail::digest_count))
    throw Error(vimo::format_string(text_bad_digest, static_cast<std::int32_t>(algorithm)));
  const EVP_MD* md = detail::fetched_digest(static_cast<int>(value));
  // The number is known but OpenSSL has no such digest: sha gives "the digest sha is not available
  // in this OpenSSL".
  if (!md) throw Error(vimo::format_string(text_no_digest, name_of(algorithm)));
  return md;
}

const EVP_CIPHER* cipher_by_algorithm(CipherAlgorithm algorithm) {
  auto value = static_cast<std::uint32_t>(algorithm);
  VIMO_LOG(2, "cipher for selector %s", value);
  // The same single comparison covers negative selectors. Past it, an absent cipher such as
  // idea_cbc is reported by name instead of by number.
  if (value >= static_cast<std::uint32_t>(detail::cipher_count))
    throw Error(vimo::format_string(text_bad_cipher, static_cast<std::int32_t>(algorithm)));
  const EVP_CIPHER* cipher = detail::fetched_cipher(static_cast<int>(value));
  if (!cipher) throw Error(vimo::format_string(text_no_cipher, name_of(algorithm)));
  return cipher;
}

}  // namespace crypto
