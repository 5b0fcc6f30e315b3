/*
 * Checks identities, signed key records and stored user keys, against golden files and through
 * full write and read cycles. The fixture supplies one known user, an authority that signs, and a
 * stranger whose key must fail verification. Private keys move between a clear and an encrypted
 * state: the password call brings back the clear key, while the raw form carries the encrypted
 * one. Several tests rely on repeated signing giving identical bytes, since new records are
 * compared with stored files.
 */
#include "crypto/identity/identity.hh"
#include "crypto/identity/key_record.hh"
#include "crypto/identity/user_keys.hh"

#include <sstream>
#include <unordered_set>

#include <gtest/gtest.h>

#include "crypto/error.hh"
#include "crypto/identity/pem.hh"
#include "openssl_tool.hh"
#include "vimo/core/assert.hh"
#include "vimo/serialization/binary/streams/holders.hh"

namespace crypto {
namespace {

using testing::data_path;
using testing::read_file;
using testing::write_temp;

// The golden identity and user keys were encrypted with this password, so changing it means
// regenerating those files.
const std::string password = "correct horse";

// GoogleTest builds a new fixture for each test, so the stranger gets a new random key each time
// and nothing may depend on its value. The members initialize in declaration order: alice needs
// the two halves above it.
struct Identities : ::testing::Test {
  PrivateKey alice_private = private_key_from_pem(read_file(data_path("alice.pem")));
  PublicKey alice_public = public_key_from_pem(read_file(data_path("alice.pub.pem")));
  KeyPair alice{alice_public, alice_private};
  Identity authority = make_authority();
  Identity stranger{KeyPair::generate(KeyAlgorithm::rsa, 1024)};

  static Identity make_authority() {
    PrivateKey key = private_key_from_pem(read_file(data_path("authority.pem")));
    std::string pem_path = write_temp("authority.pub.pem", "");
    // The tool derives the public half from the private PEM file. EXPECT is used because ASSERT
    // returns without a value and cannot appear in a function that returns an Identity.
    EXPECT_EQ(testing::run("openssl pkey -in " + data_path("authority.pem") + " -pubout -out " +
                           pem_path),
              0);
    return Identity(KeyPair(public_key_from_pem(read_file(pem_path)), key));
  }
};

TEST_F(Identities, IdentityGoldenFileAndPassword) {
  std::string path = data_path("alice.identity.bin");
  Identity identity = Identity::from_file(path);
  EXPECT_EQ(identity.kind(), Identity::kind_key_pair);
  EXPECT_TRUE(identity.public_key() == alice_public);
  EXPECT_FALSE(identity.has_private_key());
  // The file was read without a password, and writing the identity back must reproduce it byte for
  // byte.
  EXPECT_EQ(raw_form(identity).string(), read_file(path));
  identity.decrypt_private_key(password);
  EXPECT_TRUE(identity.private_key() == alice_private);
  // A wrong password raises and keeps the clear key held before.
  EXPECT_THROW(identity.decrypt_private_key("wrong password"), Error);
  ASSERT_TRUE(identity.has_private_key());
  EXPECT_TRUE(identity.private_key() == alice_private);

  // A stored kind that says "public key only" is bad data, not a crash.
  std::string kind_two = read_file(path);
  // The kind is stored at offset 2, behind a two-byte version.
  kind_two[2] = 2;
  Identity public_kind{Bytes::Blank{}};
  read_raw(kind_two, public_kind);
  EXPECT_THROW(public_kind.decrypt_private_key(password), Error);
}

TEST_F(Identities, IdentityFromPairAndPublicKey) {
  Identity mine(alice);
  EXPECT_EQ(mine.kind(), 1);
  EXPECT_FALSE(mine.has_encrypted_private_key());
  // A clear private key that has not been encrypted must not reach the raw form, so writing is
  // refused until encrypt_private_key has run.
  EXPECT_THROW(raw_form(mine), std::runtime_error);
  mine.encrypt_private_key("pw");
  // The copy carries the encrypted key along, so it can be opened without the identity it came
  // from.
  Identity copy = mine;
  copy.decrypt_private_key("pw");
  EXPECT_TRUE(copy.private_key() == alice_private);
  Identity reread{Bytes::Blank{}};
  read_raw(raw_form(mine), reread);
  // Reading back yields just the encrypted key; the clear one appears after the password is given.
  EXPECT_FALSE(reread.has_private_key());
  reread.decrypt_private_key("pw");
  EXPECT_TRUE(reread.private_key() == alice_private);

  Identity public_only(alice_public);
  EXPECT_EQ(public_only.kind(), 2);
  // Asking a public-only identity for its private key is a caller's mistake and asserts, unlike
  // the same kind read from stored data, which raises an Error.
  EXPECT_THROW(public_only.private_key(), vimo::AssertError);
  EXPECT_THROW(public_only.encrypt_private_key("pw"), vimo::AssertError);
  std::ostringstream dump;
  mine.dump(dump, 2);
  // Finding the text at position 0 means the dump starts with it, indented by the two spaces asked
  // for.
  EXPECT_EQ(dump.str().rfind("  identity\n", 0), 0u);
  EXPECT_THROW(Identity::from_file(data_path("no such file")), vimo::Exception);
  // The file exists but holds PEM text, so the failure is about its format and not about opening
  // it.
  EXPECT_THROW(Identity::from_file(data_path("alice.pub.pem")), FormatError);
}

TEST_F(Identities, BuiltinAuthorityIsReadOnce) {
  // The default constructor and builtin() must give the same public key.
  Identity a = Identity::builtin(), b;
  EXPECT_TRUE(a.public_key() == b.public_key());
  EXPECT_EQ(a.public_key().bits(), 2048);
  EXPECT_FALSE(a.has_private_key());
}

TEST_F(Identities, KeyRecordGoldenBytesAndVerification) {
  KeyRecord record("alice@example.com", "laptop", alice_public, authority);
  const std::string golden = read_file(data_path("alice.record.bin"));
  // Building the record signs it, so equality with the file also needs a deterministic signature;
  // a randomized padding would break this comparison.
  EXPECT_EQ(raw_form(record).string(), golden);
  std::ostringstream raw;
  // The cast chooses the encoding: this base writes raw bytes, while the Serializable base used
  // below reads the armoured text.
  static_cast<const vimo::serialization::BinarySerializable&>(record).serialize(raw);
  EXPECT_EQ(raw.str(), golden);
  KeyRecord armoured;
  std::istringstream text(vimo::serialization::to_armoured(record));
  static_cast<vimo::serialization::Serializable&>(armoured).deserialize(text);
  EXPECT_TRUE(armoured == record);
  KeyRecord back;
  read_raw(golden, back);
  EXPECT_TRUE(back == record);
  EXPECT_TRUE(back.verify(authority));
  EXPECT_FALSE(back.verify(stranger));
  // Verification needs just the public half of an identity.
  EXPECT_FALSE(back.verify(Identity(stranger.public_key())));
  EXPECT_EQ(record.stringify(), "(key record alice@example.com)");

  // One changed byte anywhere in the signed part fails verification.
  for (std::size_t at : {std::size_t(6), std::size_t(40), std::size_t(300), golden.size() - 1}) {
    std::string damaged = golden;
    // Flipping one bit may break the framing, in which case reading throws, or leave it readable,
    // in which case verification must fail. Both outcomes pass.
    damaged[at] ^= 1;
    KeyRecord bad;
    try {
      read_raw(damaged, bad);
      EXPECT_FALSE(bad.verify(authority)) << at;
    } catch (const vimo::Exception&) {
    }
  }
}

// Equality sees the second text, but ordering and the hash do not: laptop and phone differ, yet
// neither sorts first. A std::set would therefore keep one of them, where an unordered_set keeps
// both.
TEST_F(Identities, KeyRecordOrderingEqualityAndHash) {
  KeyRecord laptop("alice@example.com", "laptop", alice_public, authority);
  KeyRecord phone("alice@example.com", "phone", alice_public, authority);
  EXPECT_FALSE(laptop == phone);
  EXPECT_FALSE(laptop < phone);
  EXPECT_FALSE(phone < laptop);
  EXPECT_EQ(KeyHash()(laptop), KeyHash()(phone));
  EXPECT_FALSE(laptop < laptop);
  KeyRecord bob("bob@example.com", "laptop", alice_public, authority);
  EXPECT_TRUE(laptop < bob);
  KeyRecord other_key("alice@example.com", "laptop", stranger.public_key(), authority);
  // The stranger's key is random, so the direction is unknown; exactly one of the two comparisons
  // must hold.
  EXPECT_NE(laptop < other_key, other_key < laptop);
  std::unordered_set<KeyRecord, KeyHash> records{laptop, bob, other_key};
  EXPECT_EQ(records.size(), 3u);
  // A copy must be found, which needs both its hash and its equality to depend on content.
  EXPECT_EQ(records.count(KeyRecord(laptop)), 1u);
}

TEST_F(Identities, UserKeysGoldenSignatureAndPassword) {
  UserKeys keys = UserKeys::from_file(data_path("alice.userkeys.bin"));
  EXPECT_NO_THROW(keys.verify(authority));
  EXPECT_THROW(keys.verify(stranger), vimo::Exception);
  EXPECT_FALSE(keys.has_key_pair());
  keys.decrypt_key_pair(password);
  EXPECT_TRUE(keys.key_pair() == alice);
  // Decrypting adds the clear pair in memory but leaves the stored form unchanged.
  EXPECT_EQ(raw_form(keys).string(), read_file(data_path("alice.userkeys.bin")));

  // A wrong password raises and leaves the object as it was.
  const std::string before = raw_form(keys).string();
  EXPECT_THROW(keys.decrypt_key_pair("wrong"), Error);
  ASSERT_TRUE(keys.has_key_pair());
  EXPECT_TRUE(keys.key_pair() == alice);
  EXPECT_EQ(raw_form(keys).string(), before);

  // Without keys set or read, decrypting, signing and verifying each throw, and the failed
  // decryption leaves no pair behind.
  UserKeys empty;
  EXPECT_THROW(empty.decrypt_key_pair(password), vimo::Exception);
  EXPECT_FALSE(empty.has_key_pair());
  EXPECT_THROW(empty.sign(authority), vimo::Exception);
  EXPECT_THROW(empty.verify(authority), vimo::Exception);
}

TEST_F(Identities, UserKeysOlderFormDropsTheClearPair) {
  UserKeys keys = UserKeys::from_file(data_path("alice.userkeys.v0.bin"));
  EXPECT_FALSE(keys.has_key_pair());
  // The signature still verifies although the clear pair was dropped on reading.
  EXPECT_NO_THROW(keys.verify(authority));
  // Written back, the clear slot is gone.
  EXPECT_EQ(raw_form(keys).string(), read_file(data_path("alice.userkeys.bin")));
}

TEST_F(Identities, UserKeysMadeSignedAndStored) {
  UserKeys keys;
  // The order matters: set supplies the names and pair, encryption makes the form that can be
  // stored, and signing comes last.
  keys.set("alice@example.com", "laptop", alice);
  keys.encrypt_key_pair("pw");
  keys.sign(authority);
  keys.verify(authority);
  std::string stored = raw_form(keys).string();
  // A 64-byte slice of the clear private key's raw form must not occur in the stored bytes.
  EXPECT_EQ(stored.find(raw_form(alice_private).string().substr(10, 64)), std::string::npos);
  UserKeys back;
  read_raw(stored, back);
  back.verify(authority);
  back.decrypt_key_pair("pw");
  EXPECT_TRUE(back.key_pair() == alice);
  UserKeys changed;
  changed.set("alice@example.con", "laptop", alice);
  Bytes changed_form(stored);
  changed_form.data()[2 + 1 + 12 + keys.encrypted_key_pair().size() + 4 + 16] ^=
      1;  // last byte of the first text
  read_raw(changed_form, changed);
  EXPECT_THROW(changed.verify(authority), vimo::Exception);
}

}  // namespace
}  // namespace crypto
