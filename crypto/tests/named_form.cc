// Named-field forms of the keys, through the JSON serializers.

#include <sstream>

#include <gtest/gtest.h>
#include <openssl/core_names.h>

#include "crypto/error.hh"
#include "crypto/identity/key_pair.hh"
#include "crypto/identity/pem.hh"
#include "crypto/keys/rsa/private_key.hh"
#include "crypto/keys/rsa/public_key.hh"
#include "crypto/keys/rsa_context.hh"
#include "openssl_tool.hh"
#include "vimo/core/assert.hh"
#include "vimo/json/serializer_in.hh"
#include "vimo/json/serializer_out.hh"
#include "vimo/serialization/class_registry.hh"

namespace crypto {
namespace {

using vimo::serialization::json::SerializerIn;
using vimo::serialization::json::SerializerOut;

// The value is written under the name "value", which from_json must ask for again, giving
// {"value":...}. The text is taken only after finish() has closed the document.
template <class T>
std::string to_json(T& value) {
  std::ostringstream text;
  SerializerOut out(text, false);
  out.serialize("value", value);
  out.finish();
  return text.str();
}

template <class T>
void from_json(const std::string& text, T& value) {
  std::istringstream stream(text);
  SerializerIn in(stream, false);
  in.serialize("value", value);
}

struct NamedForm : ::testing::Test {
  PrivateKey alice = private_key_from_pem(testing::read_file(testing::data_path("alice.pem")));
  PublicKey alice_public =
      public_key_from_pem(testing::read_file(testing::data_path("alice.pub.pem")));

  // Gives one number of alice's key as bignum_to_hex spells it. The tests compare this with the
  // serializer's output and paste it into documents, so both sides must keep the same spelling.
  std::string number(const char* name) {
    return bignum_to_hex(
        key_number(dynamic_cast<const rsa::PrivateKey*>(alice.implementation())->pkey(), name)
            .get());
  }
};

TEST_F(NamedForm, RsaImplementationsAreRegistered) {
  // A document names its implementation by a string, and the reader finds the factory under that
  // name; without these entries the reads in the other tests could not build a key.
  EXPECT_EQ(vimo::serialization::ClassRegistry<PublicKey::Impl>::factories().count("rsa"), 1u);
  EXPECT_EQ(vimo::serialization::ClassRegistry<PrivateKey::Impl>::factories().count("rsa"), 1u);
}

TEST_F(NamedForm, PublicKeyRoundTrips) {
  std::string text = to_json(alice_public);
  EXPECT_NE(text.find("\"rsa\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"modulus\":\"" + number(OSSL_PKEY_PARAM_RSA_N) + "\""), std::string::npos)
      << text;
  // The exponent 65537 is 10001 in hex; a leading zero makes the digits even in number, hence
  // "010001".
  EXPECT_NE(text.find("\"public_exponent\":\"010001\""), std::string::npos) << text;
  PublicKey back;
  from_json(text, back);
  EXPECT_TRUE(back == alice_public);
  EXPECT_EQ(dynamic_cast<const rsa::PublicKey*>(back.implementation())->format_version(), 1);
  EXPECT_TRUE(back.verify(alice.sign(std::string("m")), std::string("m")));
}

TEST_F(NamedForm, BytesRoundTrip) {
  // The explicit length is needed because the literal begins with a zero byte; without it the
  // string would be empty and the test would prove nothing.
  Bytes bytes(std::string("\x00\x01\xfe", 3));
  Bytes back;
  from_json(to_json(bytes), back);
  EXPECT_TRUE(back == bytes);
}

TEST_F(NamedForm, PrivateKeysAreNeverWritten) {
  EXPECT_THROW(to_json(alice), Error);
  // A pair is refused as well, because writing it would mean writing its private half.
  KeyPair pair(alice_public, alice);
  EXPECT_THROW(to_json(pair), Error);
}

TEST_F(NamedForm, PrivateKeyReadsFromItsThreeNumbers) {
  std::string text = "{\"value\":{\"" + vimo::serialization::default_type_key +
                     "\":\"rsa\",\"modulus\":\"" + number(OSSL_PKEY_PARAM_RSA_N) +
                     "\",\"public_exponent\":\"010001\",\"private_exponent\":\"" +
                     number(OSSL_PKEY_PARAM_RSA_D) + "\"}}";
  PrivateKey read;
  from_json(text, read);
  // The printed forms agree although the equality below fails: this key came from modulus and two
  // exponents alone, which is enough to sign and decrypt but leaves it without the primes.
  EXPECT_EQ(read.stringify(), alice.stringify());
  EXPECT_TRUE(alice_public.verify(read.sign(std::string("m")), std::string("m")));
  EXPECT_EQ(read.decrypt(alice_public.encrypt(std::string("sealed"))).string(), "sealed");
  EXPECT_FALSE(read == alice);  // no primes
  // A key without primes cannot be copied either, so code that reads one this way has to use the
  // object it read into.
  EXPECT_THROW(PrivateKey copy(read), vimo::AssertError);

  // A pair read the same way.
  // The bodies between {"value": and the closing brace.
  auto body = [](const std::string& document) {
    // Takes what lies between the first colon and the last brace. For {"value":{"a":1}} the colon
    // is at 8 and the last brace at 16, so 7 characters from 9 give {"a":1}.
    std::size_t open = document.find(':') + 1;
    return document.substr(open, document.rfind('}') - open);
  };
  std::string public_body = body(to_json(alice_public));
  std::string private_body = body(text);
  KeyPair pair;
  from_json("{\"value\":{\"public_key\":" + public_body + ",\"private_key\":" + private_body + "}}",
            pair);
  EXPECT_TRUE(pair.public_key() == alice_public);
  EXPECT_EQ(pair.private_key().stringify(), alice.stringify());
  // Halves of two different keys are refused.
  PrivateKey other = private_key_from_pem(testing::read_file(testing::data_path("authority.pem")));
  std::string other_d =
      bignum_to_hex(key_number(dynamic_cast<const rsa::PrivateKey*>(other.implementation())->pkey(),
                               OSSL_PKEY_PARAM_RSA_D)
                        .get());
  std::string other_n =
      bignum_to_hex(key_number(dynamic_cast<const rsa::PrivateKey*>(other.implementation())->pkey(),
                               OSSL_PKEY_PARAM_RSA_N)
                        .get());
  std::string foreign = private_body;
  // The replacement removes as many characters as the new number has, so it relies on both keys'
  // numbers having the same count of digits. With a different count it would cut into the
  // neighbouring field or leave old digits behind.
  foreign.replace(foreign.find(number(OSSL_PKEY_PARAM_RSA_N)), other_n.size(), other_n);
  foreign.replace(foreign.find(number(OSSL_PKEY_PARAM_RSA_D)), other_d.size(), other_d);
  KeyPair mixed;
  // Modulus and private exponent both come from the other key, so the conflict lies between the
  // two halves of the pair and not within the private half.
  EXPECT_THROW(
      from_json("{\"value\":{\"public_key\":" + public_body + ",\"private_key\":" + foreign + "}}",
                mixed),
      FormatError);
}

TEST_F(NamedForm, BadDocumentsRaise) {
  PublicKey key;
  EXPECT_THROW(
      from_json("{\"value\":{\"" + vimo::serialization::default_type_key + "\":\"dsa\"}}", key),
      vimo::Exception);
  // Here the type is known but the modulus is not hex; the next case leaves out the numbers
  // altogether.
  EXPECT_THROW(from_json("{\"value\":{\"" + vimo::serialization::default_type_key +
                             "\":\"rsa\",\"modulus\":\"xyz\",\"public_exponent\":\"03\"}}",
                         key),
               vimo::Exception);
  EXPECT_THROW(
      from_json("{\"value\":{\"" + vimo::serialization::default_type_key + "\":\"rsa\"}}", key),
      vimo::Exception);
  // All three failed reads used this same key, so none of them may leave a half-built
  // implementation in it.
  EXPECT_TRUE(key.empty());
}

}  // namespace
}  // namespace crypto
