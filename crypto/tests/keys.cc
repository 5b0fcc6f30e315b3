/*
 * Checks public and private key handles: stored and armoured forms, signatures, envelopes,
 * ordering, printing and agreement with the openssl tool. Golden files fix the layout, and small
 * edits at known offsets make older, unknown or damaged variants. Encryption goes both ways: the
 * public key seals for the private one, and the private key seals what the public one recovers.
 * The expected exception type matters throughout: bad outside data raises a library error, while
 * misuse by the caller raises an AssertError.
 */
#include "crypto/keys/private_key.hh"
#include "crypto/keys/public_key.hh"

#include <sstream>

#include <gtest/gtest.h>
#include <openssl/core_names.h>

#include "crypto/ciphers/secret_key.hh"
#include "crypto/error.hh"
#include "crypto/identity/key_pair.hh"
#include "crypto/identity/pem.hh"
#include "crypto/keys/rsa/private_key.hh"
#include "crypto/keys/rsa/public_key.hh"
#include "crypto/keys/rsa_context.hh"
#include "openssl_tool.hh"
#include "vimo/bytes/base64.hh"
#include "vimo/core/assert.hh"
#include "vimo/serialization/binary/streams/holders.hh"

namespace crypto {
namespace {

using testing::data_path;
using testing::read_file;
using testing::run;
using testing::write_temp;

// Each test gets newly read keys: a matching private and public pair, and an unrelated private key
// that must fail on alice's data. The PEM files hold 2048-bit keys, which the sizes below rely on.
struct Keys : ::testing::Test {
  PrivateKey alice = private_key_from_pem(read_file(data_path("alice.pem")));
  PublicKey alice_public = public_key_from_pem(read_file(data_path("alice.pub.pem")));
  PrivateKey other = private_key_from_pem(read_file(data_path("authority.pem")));
};

// The version tag of the RSA implementation sits after the handle's tag and kind.
Bytes with_rsa_version(Bytes form, unsigned char version) {
  // The form is taken by value, so the caller's bytes stay unchanged and one golden buffer can
  // serve for several versions.
  form.data()[4] = version;
  return form;
}

TEST_F(Keys, PublicKeyGoldenBytes) {
  const std::string golden = read_file(data_path("alice.public.bin"));
  // Later offsets and lengths rest on this size, so the test stops here if the file differs.
  ASSERT_EQ(golden.size(), 277u);
  EXPECT_EQ(raw_form(alice_public).string(), golden);
  PublicKey back;
  read_raw(golden, back);
  EXPECT_TRUE(back == alice_public);
  EXPECT_EQ(back.size(), 256);
  EXPECT_EQ(back.bits(), 2048);
  EXPECT_EQ(back.algorithm(), KeyAlgorithm::rsa);
}

TEST_F(Keys, ArmouredFormIsBase64OfTheRawForm) {
  const std::string golden = read_file(data_path("alice.public.bin"));
  const std::string text = vimo::serialization::to_armoured(alice_public);
  EXPECT_EQ(text, vimo::base64::encode(vimo::ReadOnlyWeakBuffer(golden)).string());
  PublicKey back;
  vimo::serialization::from_armoured(text, back);
  EXPECT_TRUE(back == alice_public);
  // Through the handle's interface of the armoured encoding.
  std::ostringstream out;
  // The cast selects the armoured interface of the handle; its output must equal that of the free
  // function.
  static_cast<const vimo::serialization::Serializable&>(alice_public).serialize(out);
  EXPECT_EQ(out.str(), text);
  PublicKey again;
  std::istringstream in(text);
  static_cast<vimo::serialization::Serializable&>(again).deserialize(in);
  EXPECT_TRUE(again == alice_public);
  PublicKey bad;
  // Replaces the character at index 40 by one outside the base64 alphabet and keeps the length, so
  // the character itself must be refused.
  EXPECT_THROW(vimo::serialization::from_armoured(text.substr(0, 40) + "!" + text.substr(41), bad),
               vimo::Exception);
}

TEST_F(Keys, ReadingRefusesDamage) {
  const std::string golden = read_file(data_path("alice.public.bin"));
  // Steps of 7 sample cuts from 0 to 273, across the tags, the modulus and the exponent.
  for (std::size_t cut = 0; cut < golden.size(); cut += 7) {
    PublicKey key;
    EXPECT_THROW(read_raw(BytesView(golden.data(), cut), key), vimo::Error) << cut;
    // A failed read must leave the handle empty and not holding half a key.
    EXPECT_TRUE(key.empty());
  }
  std::string kind_one = golden;
  // Offset 2 holds the kind of key behind the handle; 1 names none that can be read.
  kind_one[2] = 1;
  PublicKey key;
  EXPECT_THROW(read_raw(kind_one, key), FormatError);
  // Version 2 is beyond the two that are known, 0 and 1.
  EXPECT_THROW(read_raw(with_rsa_version(Bytes(golden), 2), key), Error);
}

TEST_F(Keys, FormatVersionPicksPadding) {
  const Bytes golden(read_file(data_path("alice.public.bin")));
  PublicKey old_form, new_form;
  read_raw(with_rsa_version(golden, 0), old_form);
  read_raw(golden, new_form);
  auto rsa_of = [](const PublicKey& key) {
    return dynamic_cast<const rsa::PublicKey*>(key.implementation());
  };
  // Padding overhead in bits: 42 bytes for OAEP with SHA-1 make 336, and 11 bytes for PKCS #1 v1.5
  // make 88.
  EXPECT_EQ(rsa_of(old_form)->encryption_overhead(), 336);
  EXPECT_EQ(rsa_of(new_form)->encryption_overhead(), 88);
  // Equality compares the numbers and ignores the version, but the digest differs. Equal keys can
  // therefore have different digests, which matters when a digest serves as a lookup key.
  EXPECT_TRUE(old_form == new_form);
  EXPECT_FALSE(key_digest(old_form, DigestAlgorithm::sha1) ==
               key_digest(new_form, DigestAlgorithm::sha1));
  PublicKey copy = old_form;
  // Copying must preserve the version, or a copy would switch padding and its envelopes could not
  // be opened by the old private key.
  EXPECT_EQ(rsa_of(copy)->format_version(), 0);
  EXPECT_EQ(raw_form(copy).data()[4], 0);
  // The private key read in the old form decrypts with OAEP.
  Bytes private_form = raw_form(alice);
  PrivateKey old_private;
  read_raw(with_rsa_version(private_form, 0), old_private);
  EXPECT_EQ(old_private.decrypt(old_form.encrypt(std::string("oaep"))).string(), "oaep");
  // Both keys have the same numbers, so the padding mismatch alone causes the failure.
  EXPECT_THROW(old_private.decrypt(new_form.encrypt(std::string("pkcs1"))), Error);
}

TEST_F(Keys, PrivateKeyRawFormRoundTrips) {
  PrivateKey back;
  read_raw(raw_form(alice), back);
  EXPECT_TRUE(back == alice);
  EXPECT_FALSE(back == other);
  EXPECT_EQ(back.size(), 256);
}

TEST_F(Keys, SignaturesVerifyAndRefuseAnyChangedByte) {
  const std::string data = "signed message";
  Bytes signature = alice.sign(data);
  EXPECT_EQ(signature.size(), 256u);
  EXPECT_TRUE(alice_public.verify(signature, data));
  // verify digests the data with SHA-256 and then does what verify_digest does, so both accept the
  // same signature.
  EXPECT_TRUE(alice_public.verify_digest(signature, hash(data, DigestAlgorithm::sha256)));
  std::string changed = data;
  changed[3] ^= 1;
  EXPECT_FALSE(alice_public.verify(signature, changed));
  Bytes bad = signature;
  bad.data()[100] ^= 0x40;
  EXPECT_FALSE(alice_public.verify(bad, data));
  // A signature one byte short gives false, not an exception: verification answers yes or no on
  // outside data.
  EXPECT_FALSE(alice_public.verify(Bytes(signature.data(), 255), data));
  EXPECT_FALSE(
      public_key_from_pem(public_key_to_pem(alice_public)).verify(alice.sign(changed), data));

  // Objects: the tuple's raw forms back to back, nothing in front.
  const std::string name = "alice";
  // Object signatures cover the concatenated raw forms, so the number and order of the arguments
  // are part of what is signed.
  Bytes object_signature = alice.sign_object(name, alice_public);
  Bytes concatenated(raw_form(name).string() + raw_form(alice_public).string());
  EXPECT_TRUE(object_signature == alice.sign(concatenated));
  EXPECT_TRUE(alice_public.verify_object(object_signature, name, alice_public));
  EXPECT_FALSE(alice_public.verify_object(object_signature, std::string("alicf"), alice_public));
}

TEST_F(Keys, DigestSigningLimits) {
  // The padding takes 11 bytes of the 256-byte block, which leaves 245. With 246 bytes the signing
  // raises an Error, and input longer than the key itself, 257, is treated as a caller's mistake.
  EXPECT_NO_THROW(alice.sign_digest(Bytes(std::string(245, 'x'))));
  EXPECT_THROW(alice.sign_digest(Bytes(std::string(246, 'x'))), Error);
  EXPECT_THROW(alice.sign_digest(Bytes(std::string(257, 'x'))), vimo::AssertError);
}

TEST_F(Keys, EnvelopesOfSeveralSizes) {
  // 15, 16 and 17 surround the 16-byte AES block, 0 covers an empty payload, and 245 is the most
  // that one RSA block can carry. The larger sizes show that an envelope is not bound by that
  // limit.
  for (std::size_t size : {0, 1, 15, 16, 17, 245, 4096, 1 << 20}) {
    std::string data(size, 'd');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7);
    Bytes sealed = alice_public.encrypt(data);
    EXPECT_EQ(alice.decrypt(sealed).string(), data) << size;
    EXPECT_THROW(other.decrypt(sealed), Error) << size;
    // Sealed with the private key, so anyone who holds the public key can recover it; this shows
    // origin and does not hide the data.
    Bytes signed_envelope = alice.encrypt(data);
    EXPECT_EQ(alice_public.recover(signed_envelope).string(), data) << size;
  }
  // Encryption is randomized, so equal texts must not give equal envelopes.
  EXPECT_FALSE(alice_public.encrypt(std::string("x")) == alice_public.encrypt(std::string("x")));
}

TEST_F(Keys, DamagedEnvelopesRaise) {
  Bytes sealed = alice_public.encrypt(std::string("payload"));
  // 200 bytes end inside the 256-byte key block, so the framing is already incomplete.
  EXPECT_THROW(alice.decrypt(Bytes(sealed.data(), 200)), vimo::Error);
  Bytes flipped = sealed;
  // Offset 50 lies in the sealed key, which follows a 12-byte header, so the damage hits the RSA
  // block and not the enciphered data.
  flipped.data()[50] ^= 1;
  EXPECT_THROW(alice.decrypt(flipped), Error);
  // A key block larger than the key is outside data, not a caller's mistake.
  Bytes oversized = raw_form(Bytes(std::string(300, 'k')), Bytes(std::string(32, 'd')));
  EXPECT_THROW(alice.decrypt(oversized), Error);
  // Builds the public half from the modulus and exponent of the other private key. release() gives
  // up the holders' ownership as the numbers are handed to the new key.
  PublicKey other_public(std::make_unique<rsa::PublicKey>(
      key_number(dynamic_cast<const rsa::PrivateKey*>(other.implementation())->pkey(),
                 OSSL_PKEY_PARAM_RSA_N)
          .release(),
      key_number(dynamic_cast<const rsa::PrivateKey*>(other.implementation())->pkey(),
                 OSSL_PKEY_PARAM_RSA_E)
          .release()));
  EXPECT_THROW(other_public.recover(alice.encrypt(std::string("x"))), Error);
}

TEST_F(Keys, ComparisonsAndEmptyHandles) {
  PublicKey empty, empty2;
  // Self-comparison is answered even without a key, while comparing two distinct empty handles
  // asserts.
  EXPECT_TRUE(empty == empty);
  EXPECT_FALSE(empty < empty);
  EXPECT_THROW((void)(empty == empty2), vimo::AssertError);
  EXPECT_THROW(empty.encrypt(std::string("x")), vimo::AssertError);
  PrivateKey no_key;
  EXPECT_THROW(no_key.sign(std::string("x")), vimo::AssertError);
  PublicKey copy = alice_public;
  EXPECT_TRUE(copy == alice_public);
  // Equal keys must be unordered in both directions, as sorted containers require.
  EXPECT_FALSE(copy < alice_public);
  EXPECT_FALSE(alice_public < copy);
  PrivateKey private_copy = alice;
  EXPECT_TRUE(private_copy == alice);
  EXPECT_FALSE(alice < private_copy);
}

TEST_F(Keys, OrderingByModulusThenExponent) {
  auto make = [](const char* n, const char* e) {
    return PublicKey(std::make_unique<rsa::PublicKey>(hex_to_bignum(n), hex_to_bignum(e)));
  };
  // Real moduli are needed for OpenSSL; reuse alice's and flip low bits.
  std::string n = bignum_to_hex(
      key_number(dynamic_cast<const rsa::PublicKey*>(alice_public.implementation())->pkey(),
                 OSSL_PKEY_PARAM_RSA_N)
          .get());
  std::string smaller_n = n;
  // The top hex digit of a 2048-bit modulus is at least 8, so 1 makes the number smaller while its
  // byte length stays the same.
  smaller_n[0] = '1';
  PublicKey a = make(n.c_str(), "010001"), b = make(n.c_str(), "03"),
            c = make(smaller_n.c_str(), "010001");
  // With equal moduli the exponent decides, 3 before 65537.
  EXPECT_TRUE(b < a);
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(a == b);
  // c has the larger exponent but the smaller modulus, so this shows that the modulus is compared
  // first.
  EXPECT_TRUE(c < b);
}

TEST_F(Keys, PrintedFormsShowNoPrivateDigit) {
  std::string printed = alice.stringify();
  std::string d =
      bignum_to_hex(key_number(dynamic_cast<const rsa::PrivateKey*>(alice.implementation())->pkey(),
                               OSSL_PKEY_PARAM_RSA_D)
                        .get());
  // Looks for the first and last 12 hex digits of the private exponent, so an abbreviated print
  // that shows just its ends would be caught too.
  EXPECT_EQ(printed.find(d.substr(0, 12)), std::string::npos);
  EXPECT_EQ(printed.find(d.substr(d.size() - 12)), std::string::npos);
  EXPECT_NE(printed.find("010001"), std::string::npos);
  EXPECT_NE(printed.find("pkcs1, pkcs1, pkcs1"), std::string::npos);
  // Long numbers are shortened in print, and the text gives their length in bytes.
  EXPECT_NE(alice_public.stringify().find("...256 bytes..."), std::string::npos);
}

TEST_F(Keys, InteroperatesWithOpensslPkeyutl) {
  const Bytes digest = hash(std::string("tool message"), DigestAlgorithm::sha256);
  std::string digest_file = write_temp("digest.bin", digest.string());
  std::string signature_file = write_temp("sig.bin", alice.sign_digest(digest).string());
  // No digest option is passed, so the tool treats the 32 bytes as the padded content itself.
  // sign_digest must therefore add no algorithm identifier around the digest.
  EXPECT_EQ(run("openssl pkeyutl -verify -pubin -inkey " + data_path("alice.pub.pem") + " -in " +
                digest_file + " -sigfile " + signature_file),
            0);
  // Creates the file first so that its path can be given to the tool as output.
  std::string theirs = write_temp("theirs.sig", "");
  ASSERT_EQ(run("openssl pkeyutl -sign -inkey " + data_path("alice.pem") + " -in " + digest_file +
                " -out " + theirs),
            0);
  EXPECT_TRUE(alice_public.verify_digest(Bytes(read_file(theirs)), digest));

  // The RSA block of an envelope is plain PKCS #1 v1.5 encryption: the tool
  // opens ours, and we open a block the tool made.
  Bytes key_form =
      raw_form(SecretKey::generate(CipherAlgorithm::aes_256_cbc, 256, DigestAlgorithm::sha256));
  std::string key_file = write_temp("key.bin", key_form.string());
  std::string block_file = write_temp("block.bin", "");
  ASSERT_EQ(run("openssl pkeyutl -encrypt -pubin -inkey " + data_path("alice.pub.pem") +
                " -pkeyopt rsa_padding_mode:pkcs1 -in " + key_file + " -out " + block_file),
            0);
  // Rebuilds the key that the tool encrypted; the payload below must be enciphered with that same
  // key.
  SecretKey one_time{Bytes::Blank{}};
  read_raw(key_form, one_time);
  // Puts the tool's block and our enciphered data into the envelope layout: two byte buffers, the
  // sealed key first.
  Bytes envelope =
      raw_form(Bytes(read_file(block_file)), one_time.encrypt(std::string("from the tool")));
  EXPECT_EQ(alice.decrypt(envelope).string(), "from the tool");
}

}  // namespace
}  // namespace crypto
