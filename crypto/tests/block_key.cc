/*
 * Exercises BlockKey from outside: it opens a block sealed elsewhere, round-trips its own blocks,
 * refuses altered ones and works inside a caller's buffer. The tests build their keys through
 * content_key, whose argument decides the password, so equal arguments stand for two ends sharing
 * a secret and different ones for strangers. The context passed to open must equal the one given
 * to seal.
 */
#include "crypto/ciphers/block_key.hh"

#include <gtest/gtest.h>

#include <string>

#include "crypto/random.hh"
#include "vimo/bytes/buffer.hh"
#include "vimo/bytes/hex.hh"

namespace crypto {
namespace {

// The 32 password bytes count up from `first`: content_key(3) gives 03, 04 and so on to 22 in
// hexadecimal.
SecretKey content_key(unsigned char first) {
  std::string password(32, '\0');
  for (std::size_t i = 0; i < password.size(); ++i) password[i] = static_cast<char>(first + i);
  return SecretKey(CipherAlgorithm::aes_256_cbc, password, DigestAlgorithm::sha256);
}

Bytes from_hex(const std::string& text) { return Bytes(vimo::hex::decode(text)); }

// A block sealed by Python's cryptography package (HKDF-SHA-256 with the
// derivation's info text, then AES-256-GCM) under the password 00 01 .. 1f:
// this side derives the same key and reads the same layout.
TEST(BlockKey, OpensWhatAStandardImplementationSealed) {
  const Bytes sealed = from_hex(
      "6465666768696a6b6c6d6e6f86b4d2366e4c5e857ef114370088cef58d11a840e71559ac734db59e894e0bbc4d"
      "77041b99920894ffa6ca31");
  const BlockKey key(content_key(0));
  // The context is not part of the sealed bytes, so the reader has to supply the same text the
  // sealing side used.
  const Bytes plain = key.open(BytesView(sealed), BytesView(std::string("context 7")));
  EXPECT_EQ(plain.string(), "the plain bytes of one block");
}

TEST(BlockKey, SealsAndOpensEverySize) {
  const BlockKey key(content_key(3));
  const std::string context = "file 2 at 262144";
  // The small sizes sit around AES's 16-byte block, where padding would show. GCM adds none, so
  // the sealed size is exactly the plain size plus the overhead, even for an empty block.
  for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 4096u, 262144u}) {
    const Bytes plain = random_buffer(size);
    const Bytes sealed = key.seal(BytesView(plain), BytesView(context));
    ASSERT_EQ(sealed.size(), size + BlockKey::overhead);
    // Another key made from the same content key opens it: both ends
    // derive the same one.
    const Bytes opened = BlockKey(content_key(3)).open(BytesView(sealed), BytesView(context));
    EXPECT_EQ(opened.string(), plain.string()) << size;
  }
}

TEST(BlockKey, RefusesWhatWasChangedOrMoved) {
  const BlockKey key(content_key(5));
  const std::string context = "file 0 at 0";
  const Bytes plain = random_buffer(1000);
  const Bytes sealed = key.seal(BytesView(plain), BytesView(context));
  // Each row departs from the good block in one respect only, so a row that fails to throw names
  // the check that is missing.
  struct Row {
    const char* what;
    Bytes sealed;
    std::string context;
    BlockKey key;
  };
  const auto flipped = [&](std::size_t at) {
    Bytes copy(sealed);
    // Flipping one bit guarantees a different byte, which writing a fixed value would not.
    copy.data()[at] ^= 0x01;
    return copy;
  };
  const auto cut = [&](std::size_t size) { return Bytes(sealed.data(), size); };
  // With 1000 plain bytes, offset 500 past the nonce lands inside the ciphertext, and the last
  // byte belongs to the tag.
  const Row rows[] = {
      {"a nonce byte changed", flipped(0), context, key},
      {"a ciphertext byte changed", flipped(BlockKey::nonce_bytes + 500), context, key},
      {"a tag byte changed", flipped(sealed.size() - 1), context, key},
      {"cut by one byte", cut(sealed.size() - 1), context, key},
      {"shorter than nonce and tag", cut(BlockKey::overhead - 1), context, key},
      {"another context (moved)", sealed, "file 0 at 262144", key},
      {"another content key", sealed, context, BlockKey(content_key(6))},
  };
  for (const Row& row : rows) {
    EXPECT_THROW(row.key.open(BytesView(row.sealed), BytesView(row.context)), AuthenticationError)
        << row.what;
  }
  // The untouched block still opens, which shows that the refusals came from the changes and that
  // they left the key usable.
  EXPECT_EQ(key.open(BytesView(sealed), BytesView(context)).string(), plain.string());
}

TEST(BlockKey, SealsInPlaceWithoutCopying) {
  const BlockKey key(content_key(9));
  const std::string text = "in the buffer it came in";
  // The buffer has room for the overhead from the start, and the text is placed after the space
  // for the nonce, so sealing needs no second buffer.
  Bytes buffer(static_cast<std::int64_t>(text.size() + BlockKey::overhead));
  std::copy(text.begin(), text.end(), buffer.data() + BlockKey::nonce_bytes);
  key.seal_in_place(buffer.data(), text.size(), BytesView(std::string("c")));
  // The text's old place must now hold something else, or the sealing did not happen in the
  // buffer.
  EXPECT_NE(std::string(reinterpret_cast<const char*>(buffer.data()) + BlockKey::nonce_bytes,
                        text.size()),
            text);
  // Opening takes the full sealed size, whereas sealing took the text size alone. It returns the
  // plain size, and the text is back at its old offset.
  const std::size_t size =
      key.open_in_place(buffer.data(), buffer.size(), BytesView(std::string("c")));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()) + BlockKey::nonce_bytes, size),
            text);
  // Two seals of the same bytes differ: each has a nonce of its own.
  EXPECT_NE(key.seal(BytesView(text), BytesView(std::string("c"))).string(),
            key.seal(BytesView(text), BytesView(std::string("c"))).string());
}

}  // namespace
}  // namespace crypto
