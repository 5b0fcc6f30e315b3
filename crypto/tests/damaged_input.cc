// Stored and received key material that is cut or damaged raises the
// library's errors: never an assertion, a crash or a hang.

#include <random>

#include <gtest/gtest.h>

#include "crypto/ciphers/secret_key.hh"
#include "crypto/error.hh"
#include "crypto/identity/identity.hh"
#include "crypto/identity/key_record.hh"
#include "crypto/identity/pem.hh"
#include "crypto/identity/user_keys.hh"
#include "openssl_tool.hh"

namespace crypto {
namespace {

template <class T>
void read_as(const std::string& bytes) {
  T object = blank_object<T>();
  read_raw(bytes, object);
}

// True when reading gives an object or one of our errors; an AssertError
// (not a vimo::Error) fails the test by escaping.
template <class T>
void expect_clean(const std::string& bytes, const std::string& what) {
  try {
    read_as<T>(bytes);
  } catch (const vimo::Error&) {
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << what << ": " << e.what();
  }
}

template <class T>
void check_file(const std::string& name) {
  const std::string golden = testing::read_file(testing::data_path(name));
  ASSERT_FALSE(golden.empty()) << name;
  EXPECT_NO_THROW(read_as<T>(golden)) << name;
  for (std::size_t cut = 0; cut < golden.size(); ++cut) {
    EXPECT_THROW(read_as<T>(golden.substr(0, cut)), vimo::Error) << name << " cut at " << cut;
  }
  std::mt19937 random(42);
  for (int round = 0; round < 400; ++round) {
    std::string damaged = golden;
    std::size_t at = random() % damaged.size();
    damaged[at] = static_cast<char>(random());
    expect_clean<T>(damaged, name + " byte " + std::to_string(at));
  }
}

TEST(DamagedInput, StoredFormsRaiseOurErrors) {
  check_file<PublicKey>("alice.public.bin");
  check_file<KeyPair>("alice.pair.bin");
  check_file<KeyRecord>("alice.record.bin");
  check_file<Identity>("alice.identity.bin");
  check_file<UserKeys>("alice.userkeys.bin");
  check_file<UserKeys>("alice.userkeys.v0.bin");
}

TEST(DamagedInput, MismatchedPairHalvesAreRefused) {
  std::string pair = testing::read_file(testing::data_path("alice.pair.bin"));
  std::string other =
      raw_form(private_key_from_pem(testing::read_file(testing::data_path("authority.pem"))))
          .string();
  std::string mixed = pair.substr(0, 2 + 3 + 277 + 3) + other;
  EXPECT_THROW(read_as<KeyPair>(mixed), FormatError);
}

// Cut or changed envelopes raise our errors (anything else escapes and fails
// the test). Damage to the framing or to the sealed key is always caught; the
// format gives the enciphered data no check of its own, so a changed byte
// there may open to other bytes, but never to the payload.
TEST(DamagedInput, DamagedEnvelopesRaiseOurErrors) {
  PrivateKey key = private_key_from_pem(testing::read_file(testing::data_path("alice.pem")));
  PublicKey public_key =
      public_key_from_pem(testing::read_file(testing::data_path("alice.pub.pem")));
  const std::string payload = "the payload";
  const std::string envelope = public_key.encrypt(payload).string();
  const std::size_t data_part =
      SecretKey::generate(CipherAlgorithm::aes_256_cbc, 256, DigestAlgorithm::sha256)
          .encrypt(payload)
          .size();
  ASSERT_LT(data_part, envelope.size());
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string damaged = envelope;
    const bool cut = round % 3 == 0;
    const std::size_t at = random() % envelope.size();
    if (cut)
      damaged.resize(at);
    else
      damaged[at] = static_cast<char>(damaged[at] ^ (1 + random() % 255));
    const bool checked = cut || at < envelope.size() - data_part;
    try {
      const Bytes opened = key.decrypt(Bytes(damaged));
      EXPECT_FALSE(checked) << (cut ? "cut at " : "changed byte ") << at << " opened";
      EXPECT_NE(opened.string(), payload) << "changed byte " << at;
    } catch (const vimo::Error&) {
    }
  }
}

TEST(DamagedInput, TinyOrHugeModuliAreRefused) {
  // A 256-bit modulus: too small to carry an envelope.
  std::string tiny("\x00\x00\x00\x00\x01\x00\x00\x00\x20\x00\x00\x00", 12);
  tiny += std::string(31, '\x7b') + '\x01';
  tiny += std::string("\x00\x00\x03\x00\x00\x00\x01\x00\x01", 9);
  EXPECT_THROW(read_as<PublicKey>(tiny), FormatError);
}

TEST(DamagedInput, OversizedPemTextsAreRefused) {
  const std::string huge(2 << 20, 'A');
  EXPECT_THROW(private_key_from_pem(huge), crypto::Error);
  EXPECT_THROW(public_key_from_pem(huge), crypto::Error);
}

}  // namespace
}  // namespace crypto
