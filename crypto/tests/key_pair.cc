/*
 * Checks key pairs: their stored forms, generation, copying and comparison, and use from several
 * threads. A known pair assembled from PEM files is the reference for the golden bytes and the
 * copies, and generated pairs cover sizes and real use. Some checks reach through the handle to
 * the RSA implementation, to confirm that the public half holds no private number.
 */
#include "crypto/identity/key_pair.hh"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/core_names.h>

#include "crypto/ciphers/secret_key.hh"
#include "crypto/error.hh"
#include "crypto/identity/pem.hh"
#include "crypto/keys/rsa/public_key.hh"
#include "crypto/keys/rsa_context.hh"
#include "openssl_tool.hh"
#include "vimo/core/assert.hh"

namespace crypto {
namespace {

using testing::data_path;
using testing::read_file;

KeyPair alice_pair() {
  return KeyPair(public_key_from_pem(read_file(data_path("alice.pub.pem"))),
                 private_key_from_pem(read_file(data_path("alice.pem"))));
}

TEST(KeyPair, GoldenBytesBothWays) {
  const std::string golden = read_file(data_path("alice.pair.bin"));
  KeyPair pair = alice_pair();
  EXPECT_EQ(raw_form(pair).string(), golden);
  KeyPair back;
  read_raw(golden, back);
  EXPECT_TRUE(back == pair);
  EXPECT_EQ(back.format_version(), 1);
  // The older form: no slot tags or flags; written back the same way.
  std::string old_form = golden.substr(0, 2);
  // The current form is a 2-byte version, 3 bytes, the 277-byte public key, 3 bytes, then the
  // private key from offset 285. The older one has version 0 and lacks both 3-byte groups, so it
  // is 6 bytes shorter.
  old_form[0] = 0;
  old_form += golden.substr(5, 277) + golden.substr(2 + 3 + 277 + 3);
  KeyPair old_pair;
  read_raw(old_form, old_pair);
  EXPECT_TRUE(old_pair == pair);
  // The pair remembers the version it was read with and writes that one, so old data is not
  // silently upgraded.
  EXPECT_EQ(raw_form(old_pair).string(), old_form);
  std::string future = golden;
  // Version 2 is not known to the reader and must be refused instead of being parsed as version 1.
  future[0] = 2;
  EXPECT_THROW(read_raw(future, old_pair), Error);
}

TEST(KeyPair, GenerationChecksAlgorithmAndSize) {
  EXPECT_THROW(KeyPair::generate(static_cast<KeyAlgorithm>(1), 1024), Error);
  EXPECT_THROW(KeyPair::generate(KeyAlgorithm::rsa, 64), Error);
  KeyPair pair = KeyPair::generate(KeyAlgorithm::rsa, 1024);
  EXPECT_EQ(pair.bits(), 1024);
  // The size is in bytes, the bits above in bits: 1024 / 8 = 128.
  EXPECT_EQ(pair.size(), 128);
  EXPECT_EQ(pair.algorithm(), KeyAlgorithm::rsa);
  KeyPair bigger = KeyPair::generate(KeyAlgorithm::rsa, 1536);
  EXPECT_EQ(bigger.bits(), 1536);
  auto rsa_public = dynamic_cast<const rsa::PublicKey*>(pair.public_key().implementation());
  // Hex for 65537, printed in whole bytes with a leading zero.
  EXPECT_EQ(bignum_to_hex(key_number(rsa_public->pkey(), OSSL_PKEY_PARAM_RSA_E).get()), "010001");
  // An empty result means that the key has no private exponent.
  EXPECT_FALSE(key_number(rsa_public->pkey(), OSSL_PKEY_PARAM_RSA_D));
  // The public half writes only a modulus and an exponent.
  EXPECT_EQ(raw_form(pair.public_key()).size(), 6u + 6 + 128 + 6 + 3);
}

TEST(KeyPair, CopiesMovesAndEquality) {
  KeyPair copy;
  {
    KeyPair source = alice_pair();
    copy = source;
  }
  // The source is destroyed by now, so the copy must own its keys.
  EXPECT_TRUE(copy == alice_pair());
  KeyPair moved(std::move(copy));
  EXPECT_THROW(copy.public_key(), vimo::AssertError);
  // Comparing an emptied pair with itself must work, although reading its keys asserts.
  EXPECT_TRUE(copy == copy);
  // The constructor accepts halves that do not belong together; equality must then notice the
  // different private half.
  KeyPair mixed(moved.public_key(), private_key_from_pem(read_file(data_path("authority.pem"))));
  EXPECT_FALSE(mixed == moved);
  EXPECT_TRUE(key_digest(moved.public_key(), DigestAlgorithm::sha1) ==
              key_digest(PublicKey(moved.public_key()), DigestAlgorithm::sha1));
  EXPECT_EQ(key_digest(moved.public_key(), DigestAlgorithm::sha256).size(), 32u);
}

TEST(KeyPair, GenerationAndUseFromFourThreads) {
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  const PublicKey shared = public_key_from_pem(read_file(data_path("alice.pub.pem")));
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it; the counter and the shared key outlive
    // the threads, which are joined below.
    threads.emplace_back([&good, &shared, t] {
      try {
        KeyPair pair = KeyPair::generate(KeyAlgorithm::rsa, 1024);
        PublicKey mine = shared;  // keys are used by one thread at a time: each takes a copy
        std::string message = "thread " + std::to_string(t);
        bool ok =
            pair.public_key().verify(pair.private_key().sign(message), message) &&
            pair.private_key().decrypt(pair.public_key().encrypt(message)).string() == message &&
            mine.encrypt(message).size() > 0 &&
            SecretKey(CipherAlgorithm::aes_256_cbc, message, DigestAlgorithm::sha256)
                    .decrypt(
                        SecretKey(CipherAlgorithm::aes_256_cbc, message, DigestAlgorithm::sha256)
                            .encrypt(message))
                    .string() == message;
        if (ok) ++good;
      } catch (...) {
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 4);
}

}  // namespace
}  // namespace crypto
