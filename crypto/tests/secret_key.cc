/*
 * Exercises password-based encryption: the salted format, objects sealed whole, key generation,
 * tagged keys and the raw stored form. Most tests seal with one key and open with the same or a
 * slightly different one, expecting either the message back or the library's own error. The last
 * test passes files to and from the openssl command, which ties the format to that tool and needs
 * it on the path. Each test builds its own keys, so they can run in any order.
 */
#include "crypto/ciphers/secret_key.hh"

#include <gtest/gtest.h>

#include "crypto/error.hh"
#include "crypto/random.hh"
#include "openssl_tool.hh"

namespace crypto {
namespace {

using testing::read_file;
using testing::run;
using testing::write_temp;

SecretKey aes_key(const std::string& password) {
  return SecretKey(CipherAlgorithm::aes_256_cbc, password, DigestAlgorithm::sha256);
}

TEST(SecretKey, EveryCipherWorksOrRaises) {
  struct Row {
    CipherAlgorithm cipher;
    std::size_t block;  // 0: not available in this OpenSSL
  };
  const Row rows[] = {
      {CipherAlgorithm::des_cbc, 8},      {CipherAlgorithm::des_ede_cbc, 8},
      {CipherAlgorithm::des_ede3_cbc, 8}, {CipherAlgorithm::desx_cbc, 8},
      {CipherAlgorithm::idea_cbc, 0},     {CipherAlgorithm::rc2_cbc, 8},
      {CipherAlgorithm::bf_cbc, 8},       {CipherAlgorithm::cast5_cbc, 8},
      {CipherAlgorithm::aes_128_cbc, 16}, {CipherAlgorithm::aes_192_cbc, 16},
      {CipherAlgorithm::aes_256_cbc, 16},
  };
  const std::string message = "a message longer than one block of any cipher";
  for (const Row& row : rows) {
    SecretKey key(row.cipher, std::string("pass"), DigestAlgorithm::md5);
    if (row.block == 0) {
      // The key itself is built without complaint; an unavailable cipher shows only when it is
      // first used.
      EXPECT_THROW(key.encrypt(message), Error) << row.cipher;
      continue;
    }
    Bytes sealed = key.encrypt(message);
    EXPECT_EQ(key.decrypt(sealed).string(), message) << row.cipher;
    // An empty message is the header and one block of padding.
    Bytes empty = key.encrypt(std::string());
    // Padding always adds between one byte and a full block, so an empty message still costs a
    // block: 16 + 8 = 24 bytes for DES, 16 + 16 = 32 for AES.
    EXPECT_EQ(empty.size(), 16 + row.block) << row.cipher;
    EXPECT_EQ(key.decrypt(empty).size(), 0u);
  }
}

TEST(SecretKey, SaltedFormatErrors) {
  SecretKey key = aes_key("pass");
  Bytes sealed = key.encrypt(std::string("payload"));
  struct Case {
    const char* what;
    Bytes data;
  };
  Bytes bad_magic = sealed;
  // Index 7 is the last byte of the 8-byte magic, so a comparison that stops early would be
  // caught.
  bad_magic.data()[7] = 'X';
  // The 7-byte payload seals to 16 + 16 = 32 bytes. The cases cut below the header, to the header
  // with no block after it, and to 31 bytes, which leaves a block of 15.
  const Case cases[] = {
      {"too short", Bytes(sealed.data(), 15)},
      {"bad magic", bad_magic},
      {"exactly the header", Bytes(sealed.data(), 16)},
      {"cut inside a block", Bytes(sealed.data(), sealed.size() - 1)},
  };
  for (const Case& c : cases) EXPECT_THROW(key.decrypt(c.data), Error) << c.what;
}

TEST(SecretKey, WrongPasswordCipherOrDigestFails) {
  // The format has no integrity check; over many tries the padding check
  // fails almost always, and never yields the message.
  const std::string message = "the quick brown fox";
  Bytes sealed = aes_key("right").encrypt(message);
  const SecretKey others[] = {
      aes_key("wrong"),
      SecretKey(CipherAlgorithm::aes_128_cbc, std::string("right"), DigestAlgorithm::sha256),
      SecretKey(CipherAlgorithm::aes_256_cbc, std::string("right"), DigestAlgorithm::sha1),
  };
  for (const SecretKey& other : others) {
    // Either outcome is accepted, an Error or some other text. An exception of another type leaves
    // the loop and fails the test.
    try {
      EXPECT_NE(other.decrypt(sealed).string(), message);
    } catch (const Error&) {
    }
  }
}

TEST(SecretKey, WrongPasswordsNeverYieldAnythingButErrorForObjects) {
  // About one wrong password in 256 passes the padding check; the garbage it
  // yields must still be this library's error, as every other failure is.
  Bytes sealed = aes_key("right").encrypt_object(std::string("a text worth keeping"));
  // At one in 256, about 12 of the 3000 attempts get past the padding, so the object reader meets
  // garbage several times in a run.
  for (int attempt = 0; attempt < 3000; ++attempt)
    EXPECT_THROW(aes_key("wrong " + std::to_string(attempt)).decrypt_object<std::string>(sealed),
                 Error)
        << attempt;
}

TEST(SecretKey, EncryptionsDifferAndObjectsRoundTrip) {
  SecretKey key = aes_key("pass");
  Bytes a = key.encrypt(std::string("same")), b = key.encrypt(std::string("same"));
  // Bytes 8 to 15 are the salt. The 8 bytes before it are the fixed magic and would be equal in
  // both.
  EXPECT_FALSE(BytesView(a.data() + 8, 8) == BytesView(b.data() + 8, 8));
  EXPECT_EQ(key.decrypt_object<std::string>(key.encrypt_object(std::string("text"))), "text");
  Bytes bytes(std::string("\x00\x01\x02", 3));
  EXPECT_TRUE(key.decrypt_object<Bytes>(key.encrypt_object(bytes)) == bytes);
}

TEST(SecretKey, GenerateSizesEqualityAndPrint) {
  EXPECT_EQ(SecretKey::generate(CipherAlgorithm::aes_256_cbc, 256, DigestAlgorithm::sha256).size(),
            32u);
  // The size is asked for in bits and cut down to whole bytes: 256 gives 32, while 7 gives an
  // empty key and not an error.
  EXPECT_EQ(SecretKey::generate(CipherAlgorithm::aes_256_cbc, 7, DigestAlgorithm::sha256).size(),
            0u);
  SecretKey from_text = aes_key("pw");
  SecretKey from_bytes(CipherAlgorithm::aes_256_cbc, Bytes(std::string("pw")),
                       DigestAlgorithm::sha256);
  EXPECT_TRUE(from_text == from_bytes);
  EXPECT_FALSE(from_text == aes_key("px"));
  SecretKey secret = aes_key("hunter2-very-secret");
  EXPECT_EQ(secret.stringify().find("hunter2"), std::string::npos);
}

TEST(SecretKey, RawFormRoundTrips) {
  SecretKey key = SecretKey::generate(CipherAlgorithm::aes_256_cbc, 512, DigestAlgorithm::sha256);
  Bytes form = raw_form(key);
  // Tag, cipher and length take 2 + 2 + 10 = 14 bytes, then come the 64 bytes of a 512-bit
  // password and 2 more, 80 in all. A change here means stored keys no longer read.
  EXPECT_EQ(form.size(), 2 + 2 + 10 + 64 + 2u);
  SecretKey back{Bytes::Blank{}};
  read_raw(form, back);
  EXPECT_TRUE(back == key);
}

TEST(SecretKey, ATaggedKeySaysItsLabelUntilAnyOfItsBytesChanges) {
  const SecretKey tagged = SecretKey::generate_tagged(CipherAlgorithm::aes_256_cbc, 256,
                                                      DigestAlgorithm::sha256, "made for blocks");
  // The requested 256 bits give 32 random bytes, and the tag adds 32 more, so a tagged key is
  // longer than the size asked for.
  EXPECT_EQ(tagged.size(), 32u + 32u);
  EXPECT_TRUE(tagged.tagged("made for blocks"));
  EXPECT_FALSE(tagged.tagged("made for links"));
  // An untagged key of the same 64 bytes must not pass, so length alone decides nothing. The empty
  // password below shows that one too short to hold a tag answers false and does not raise.
  EXPECT_FALSE(SecretKey::generate(CipherAlgorithm::aes_256_cbc, 512, DigestAlgorithm::sha256)
                   .tagged("made for blocks"));
  EXPECT_FALSE(aes_key("").tagged("made for blocks"));
  // The password follows the form's tag, cipher and length: every byte of
  // it, random part and tag alike, takes the saying with it.
  const Bytes form = raw_form(tagged);
  SecretKey back{Bytes::Blank{}};
  read_raw(form, back);
  EXPECT_TRUE(back.tagged("made for blocks"));
  // Covers offsets 14 to 77, the password alone. Changing the bytes before it could make the form
  // unreadable, which is a different failure.
  for (std::size_t at = 2 + 2 + 10; at < 2 + 2 + 10 + tagged.size(); ++at) {
    Bytes changed(form);
    // Flipping one bit guarantees a different byte whatever its value; storing a constant might
    // change nothing.
    changed.data()[at] ^= 0x01;
    SecretKey other{Bytes::Blank{}};
    read_raw(changed, other);
    EXPECT_FALSE(other.tagged("made for blocks")) << at;
  }
}

TEST(SecretKey, InteroperatesWithOpensslEnc) {
  const std::string message = "shared with the command-line tool\n";
  SecretKey key = aes_key("tool password");
  std::string ours = write_temp("ours.enc", key.encrypt(message).string());
  std::string out = write_temp("ours.dec", "");
  // The digest named here must be the key's own, since it takes part in deriving the key from the
  // password. The inner quotes keep the space in the password from splitting the argument.
  ASSERT_EQ(run("openssl enc -d -aes-256-cbc -md sha256 -pass 'pass:tool password' -in " + ours +
                " -out " + out),
            0);
  EXPECT_EQ(read_file(out), message);

  std::string plain = write_temp("plain.txt", message);
  std::string theirs = write_temp("theirs.enc", "");
  ASSERT_EQ(run("openssl enc -aes-256-cbc -md sha256 -salt -pass 'pass:tool password' -in " +
                plain + " -out " + theirs),
            0);
  EXPECT_EQ(key.decrypt(Bytes(read_file(theirs))).string(), message);

  // A legacy cipher through the legacy provider, both ways.
  SecretKey blowfish(CipherAlgorithm::bf_cbc, std::string("fish"), DigestAlgorithm::md5);
  std::string legacy = write_temp("legacy.enc", "");
  // Naming any provider stops OpenSSL from loading the default one by itself, so both are named:
  // Blowfish comes from the legacy provider and MD5 from the default.
  ASSERT_EQ(run("openssl enc -provider legacy -provider default -bf-cbc -md md5 -salt -pass "
                "pass:fish -in " +
                plain + " -out " + legacy),
            0);
  EXPECT_EQ(blowfish.decrypt(Bytes(read_file(legacy))).string(), message);
  std::string ours_legacy = write_temp("ours_legacy.enc", blowfish.encrypt(message).string());
  ASSERT_EQ(
      run("openssl enc -d -provider legacy -provider default -bf-cbc -md md5 -pass pass:fish -in " +
          ours_legacy + " -out " + out),
      0);
  EXPECT_EQ(read_file(out), message);
}

}  // namespace
}  // namespace crypto
