/*
 * Checks the helpers beneath the RSA keys: conversion between hex text and big numbers, printing
 * of those numbers, and the padding set on an OpenSSL key context. The padding test takes the raw
 * key out of a public key read from PEM and builds a context for each padding, so it needs the
 * stored test data. Contexts and numbers are held in owning pointers, and the raw key is borrowed
 * from the key object, which must outlive its use.
 */
#include "crypto/keys/rsa_context.hh"

#include <sstream>

#include <gtest/gtest.h>
#include <openssl/rsa.h>

#include "crypto/error.hh"
#include "crypto/identity/pem.hh"
#include "crypto/keys/rsa/public_key.hh"
#include "openssl_tool.hh"

namespace crypto {
namespace {

BignumPtr number(const std::string& hex) { return BignumPtr(hex_to_bignum(hex)); }

TEST(Bignum, HexTextBothWays) {
  EXPECT_EQ(bignum_to_hex(number("0").get()), "0");
  EXPECT_EQ(bignum_to_hex(number("ff").get()), "FF");
  EXPECT_EQ(bignum_to_hex(number("100").get()), "0100");
  EXPECT_EQ(BN_cmp(number("ff").get(), number("00FF").get()), 0);
  // Parsing stops at the first character that is not a hex digit, so "ff zz" reads as FF. It is an
  // error only when no digit comes first, as in the two cases below.
  EXPECT_EQ(BN_cmp(number("ff zz").get(), number("FF").get()), 0);
  EXPECT_THROW(hex_to_bignum(""), vimo::Error);
  EXPECT_THROW(hex_to_bignum("zz"), vimo::Error);
}

TEST(Bignum, PrintsWholeOrAbbreviated) {
  auto printed = [](const std::string& hex) {
    std::ostringstream out;
    BignumPtr n = number(hex);
    // The operator is called by name to pick the overload for big numbers; the stream's own
    // pointer overload would print an address.
    crypto::operator<<(out, static_cast<const BIGNUM*>(n.get()));
    return out.str();
  };
  EXPECT_EQ(printed(std::string(48, 'A')), std::string(48, 'A'));
  // The sign does not count towards the limit: 48 digits stay whole with or without it.
  EXPECT_EQ(printed("-" + std::string(48, 'A')), "-" + std::string(48, 'A'));
  std::string long_text = std::string(25, 'B') + std::string(25, 'C');
  // Fifty digits are 25 bytes, and the count in the middle is the size of the whole number, not of
  // the part left out.
  EXPECT_EQ(printed(long_text), std::string(25, 'B') + "...25 bytes..." + std::string(25, 'C'));
  EXPECT_EQ(printed("010001"), "010001");
}

TEST(Padding, OverheadsAndVersions) {
  PublicKey key = public_key_from_pem(testing::read_file(testing::data_path("alice.pub.pem")));
  EVP_PKEY* pkey = dynamic_cast<const rsa::PublicKey*>(key.implementation())->pkey();
  EXPECT_EQ(
      context_padding(make_pkey_context(pkey, EVP_PKEY_encrypt_init, padding_for_version(0)).get()),
      336);
  EXPECT_EQ(
      context_padding(make_pkey_context(pkey, EVP_PKEY_encrypt_init, padding_for_version(1)).get()),
      88);
  EXPECT_EQ(context_padding(make_pkey_context(pkey, EVP_PKEY_encrypt_init, RSA_NO_PADDING).get()),
            0);
  PkeyCtxPtr pss = make_pkey_context(pkey, EVP_PKEY_verify_init, RSA_PKCS1_PSS_PADDING);
  // This padding is for signatures, so asking for its overhead raises, while printing its name
  // still works.
  EXPECT_THROW(context_padding(pss.get()), Error);
  std::ostringstream name;
  print_context_padding(name, pss.get());
  EXPECT_EQ(name.str(), "pss");
  EXPECT_THROW(padding_for_version(2), Error);
  // An initialiser that fails raises and leaves nothing behind.
  EXPECT_THROW(make_pkey_context(
                   pkey, [](EVP_PKEY_CTX*) { return 0; }, RSA_PKCS1_PADDING),
               Error);
}

}  // namespace
}  // namespace crypto
