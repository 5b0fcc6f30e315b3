/*
 * Checks digests and HMACs against published answers, and the selectors and printed names of the
 * algorithm enumerations. The known-answer tests turn each result into lowercase hex and compare
 * it with a literal. The selector tests cast integers to the enumerations, to show that a value
 * outside them raises an error instead of reaching a table. A name can exist for an algorithm that
 * cannot be used: sha and idea print, yet selecting them throws.
 */
#include "crypto/digest.hh"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/error.hh"
#include "vimo/bytes/hex.hh"

namespace crypto {
namespace {

std::string hex(const Bytes& bytes) { return vimo::hex::encode(bytes.buffer()); }

// One row of the table: the text to digest and its expected digest in lowercase hex.
struct DigestCase {
  DigestAlgorithm algorithm;
  const char* input;
  const char* expected;
};

// The empty input covers finishing without data, and \"abc\" a message shorter than one block. The
// expected length follows the algorithm: 32 hex digits for the 16 bytes of MD5, 128 for the 64
// bytes of SHA-512.
TEST(Digest, KnownAnswers) {
  const DigestCase cases[] = {
      {DigestAlgorithm::md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {DigestAlgorithm::md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {DigestAlgorithm::sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {DigestAlgorithm::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {DigestAlgorithm::sha224, "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
      {DigestAlgorithm::sha256, "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {DigestAlgorithm::sha384, "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c"
       "825a7"},
      {DigestAlgorithm::sha512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3f"
       "eebbd"
       "454d4423643ce80e2a9ac94fa54ca49f"},
  };
  for (const DigestCase& c : cases) {
    // The string is built from a C string, so its terminating zero is not digested.
    EXPECT_EQ(hex(hash(std::string(c.input), c.algorithm)), c.expected)
        << c.algorithm << " " << c.input;
  }
  // A view without storage digests as the empty string.
  EXPECT_EQ(hex(hash(BytesView(), DigestAlgorithm::md5)), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Hmac, KnownAnswers) {
  // RFC 4231 case 2 and RFC 2202 case 2.
  const Bytes jefe(std::string("Jefe"));
  // The data is the first argument of hmac and the key the second; swapping them gives another
  // code, which these vectors would expose.
  const std::string data = "what do ya want for nothing?";
  EXPECT_EQ(hex(hmac(data, jefe, DigestAlgorithm::sha256)),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // The MD5 and SHA-1 answers come from RFC 2202, the SHA-2 ones from RFC 4231; both use the same
  // key and text.
  EXPECT_EQ(hex(hmac(data, jefe, DigestAlgorithm::md5)), "750c783e6ab0b503eaa86e310a5db738");
  EXPECT_EQ(hex(hmac(data, jefe, DigestAlgorithm::sha1)),
            "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  EXPECT_EQ(hex(hmac(data, jefe, DigestAlgorithm::sha512)),
            "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f"
            "65f8f0e6fd"
            "caeab1a34d4a6b4b636e070a38bce737");
  // RFC 4231 case 1: a 20-byte key of 0x0b over "Hi There".
  EXPECT_EQ(
      hex(hmac(std::string("Hi There"), Bytes(std::string(20, '\x0b')), DigestAlgorithm::sha224)),
      "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22");
  EXPECT_EQ(
      hex(hmac(std::string("Hi There"), Bytes(std::string(20, '\x0b')), DigestAlgorithm::sha384)),
      "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa"
      "9cb6");
}

TEST(Selectors, RefuseUnknownAndMissingAlgorithms) {
  // The enumerator is valid and has a printed name, but no digest can be obtained for it, so the
  // error must come from the lookup.
  EXPECT_THROW(hash(std::string("abc"), DigestAlgorithm::sha), Error);
  EXPECT_THROW(digest_by_algorithm(static_cast<DigestAlgorithm>(7)), Error);
  // A negative value needs its own check: a test against the upper bound alone would let -1
  // through as a signed number.
  EXPECT_THROW(digest_by_algorithm(static_cast<DigestAlgorithm>(-1)), Error);
  EXPECT_THROW(cipher_by_algorithm(static_cast<CipherAlgorithm>(11)), Error);
  EXPECT_THROW(cipher_by_algorithm(static_cast<CipherAlgorithm>(-1)), Error);
  EXPECT_THROW(cipher_by_algorithm(CipherAlgorithm::idea_cbc), Error);
}

// Callers that parse or compare printed output depend on these exact spellings. They do not simply
// follow the enumerators: des_ede_cbc prints as ede2 and bf_cbc as blowfish.
TEST(Selectors, PrintTheirNames) {
  const std::vector<std::pair<DigestAlgorithm, std::string>> digests = {
      {DigestAlgorithm::md5, "md5"},       {DigestAlgorithm::sha, "sha"},
      {DigestAlgorithm::sha1, "sha1"},     {DigestAlgorithm::sha224, "sha224"},
      {DigestAlgorithm::sha256, "sha256"}, {DigestAlgorithm::sha384, "sha384"},
      {DigestAlgorithm::sha512, "sha512"},
  };
  for (const auto& [algorithm, name] : digests) {
    // A new stream for each row keeps earlier names out of the comparison.
    std::ostringstream out;
    out << algorithm;
    EXPECT_EQ(out.str(), name);
  }
  const std::vector<std::pair<CipherAlgorithm, std::string>> ciphers = {
      {CipherAlgorithm::des_cbc, "des"},        {CipherAlgorithm::des_ede_cbc, "ede2"},
      {CipherAlgorithm::des_ede3_cbc, "ede3"},  {CipherAlgorithm::desx_cbc, "desx"},
      {CipherAlgorithm::idea_cbc, "idea"},      {CipherAlgorithm::rc2_cbc, "rc2"},
      {CipherAlgorithm::bf_cbc, "blowfish"},    {CipherAlgorithm::cast5_cbc, "cast5"},
      {CipherAlgorithm::aes_128_cbc, "aes128"}, {CipherAlgorithm::aes_192_cbc, "aes192"},
      {CipherAlgorithm::aes_256_cbc, "aes256"},
  };
  for (const auto& [algorithm, name] : ciphers) {
    std::ostringstream out;
    out << algorithm;
    EXPECT_EQ(out.str(), name);
  }
  std::ostringstream key;
  key << KeyAlgorithm::rsa;
  EXPECT_EQ(key.str(), "rsa");
  std::ostringstream out;
  // The exception comes from the insertion operator itself, so an unknown value is not printed as
  // a bare number.
  EXPECT_THROW(out << static_cast<CipherAlgorithm>(11), Error);
  try {
    out << static_cast<KeyAlgorithm>(1);
    FAIL();
  } catch (const Error& e) {
    // The message must contain the rejected value, here 1, so that a bad enumeration can be
    // traced.
    EXPECT_NE(std::string(e.what()).find('1'), std::string::npos);
  }
}

}  // namespace
}  // namespace crypto
