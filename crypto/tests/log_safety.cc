// Secrets never reach the log, even at the most verbose level.

#include <cctype>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>
#include <openssl/core_names.h>

#include "crypto/digest.hh"
#include "crypto/error.hh"
#include "crypto/identity/identity.hh"
#include "crypto/identity/pem.hh"
#include "crypto/identity/user_keys.hh"
#include "crypto/keys/rsa/private_key.hh"
#include "crypto/keys/rsa_context.hh"
#include "openssl_tool.hh"
#include "vimo/bytes/hex.hh"
#include "vimo/core/log/scoped_logger.hh"
#include "vimo/core/log/text_logger.hh"

namespace crypto {
namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Records everything at the most verbose level while it lives.
struct CapturedLog {
  // Must stay declared before the logger that writes into it: members are destroyed in reverse
  // order, so the logger goes first and never holds a dead stream.
  std::ostringstream text;
  vimo::log::ScopedLogger installed{std::make_unique<vimo::log::TextLogger>(
      text, "spew", vimo::log::TextLoggerOptions::ignoring_environment())};
};

TEST(LogSafety, PasswordsKeysAndPrivateNumbersStayOut) {
  const std::string password = "p4ssw0rd-never-logged";
  const std::string hmac_key = "hmac-key-never-logged";
  const std::string plaintext = "plaintext-never-logged";
  PrivateKey key = private_key_from_pem(testing::read_file(testing::data_path("alice.pem")));
  PublicKey public_key =
      public_key_from_pem(testing::read_file(testing::data_path("alice.pub.pem")));
  std::string log;
  {
    CapturedLog captured;
    SecretKey secret(CipherAlgorithm::aes_256_cbc, password, DigestAlgorithm::sha256);
    secret.decrypt(secret.encrypt(plaintext));
    hmac(std::string("data"), Bytes(hmac_key), DigestAlgorithm::sha256);
    key.decrypt(public_key.encrypt(plaintext));
    key.sign(std::string("signed data is not secret"));
    Identity identity(KeyPair(public_key, key));
    identity.encrypt_private_key(password);
    identity.decrypt_private_key(password);
    // The failing path runs under capture too, so whatever it logs about a refused password is
    // searched below.
    EXPECT_THROW(identity.decrypt_private_key("wrong"), Error);
    UserKeys keys;
    keys.set("first", "second", KeyPair(public_key, key));
    keys.encrypt_key_pair(password);
    keys.decrypt_key_pair(password);
    std::ostringstream dump;
    identity.dump(dump, 0);
    keys.dump(dump, 0);
    // Log and dumps are searched as one text, lowered so that hex digits match whichever case they
    // were printed in. The copy is taken inside the block because the capture ends with it.
    log = lower(captured.text.str() + dump.str());
  }
  // Without this check the test would pass on an empty log, since every search below expects to
  // find nothing.
  ASSERT_NE(log.find("salted encryption"), std::string::npos) << "nothing was logged";
  for (const std::string& secret : {password, hmac_key, plaintext}) {
    EXPECT_EQ(log.find(lower(secret)), std::string::npos) << secret;
    EXPECT_EQ(log.find(vimo::hex::encode(vimo::ReadOnlyWeakBuffer(secret))), std::string::npos)
        << secret;
  }
  const EVP_PKEY* pkey = dynamic_cast<const rsa::PrivateKey*>(key.implementation())->pkey();
  for (const char* name :
       {OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2}) {
    // The two ends are searched separately because big numbers may be printed abbreviated, with
    // the middle left out; a search for the whole number would miss that. Sixteen hex digits are
    // 64 bits, too many to match by chance.
    std::string number = lower(bignum_to_hex(key_number(pkey, name).get()));
    EXPECT_EQ(log.find(number.substr(0, 16)), std::string::npos) << name;
    EXPECT_EQ(log.find(number.substr(number.size() - 16)), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace crypto
