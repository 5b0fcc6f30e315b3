/*
 * Checks byte buffers, random generation, the binary raw form and OpenSSL error reporting through
 * their public calls. Buffers are built, compared, moved and resized first; the same type then
 * carries random output and serialized data. Seeding is driven through a source that can be told
 * to fail at a chosen step. The OpenSSL error queue is shared by the code of a thread, so the last
 * test empties it before queuing errors of its own.
 */
#include "crypto/bytes.hh"

#include <limits>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evperr.h>
#include <openssl/rsaerr.h>

#include "crypto/error.hh"
#include "crypto/random.hh"
#include "crypto/raw_form.hh"
#include "crypto/setup.hh"

namespace crypto {
namespace {

// Length decides before content: the single byte ff sorts below two zero bytes.
TEST(Bytes, OrdersShorterFirstThenUnsignedBytes) {
  const Bytes ff("\xff", 1);
  const Bytes two("\x00\x00", 2);
  EXPECT_TRUE(ff < two);
  EXPECT_FALSE(two < ff);
  // 7f against 80 tells unsigned from signed comparison: as a signed char, 80 would be -128 and
  // sort first.
  const Bytes low("\x01\x7f", 2), high("\x01\x80", 2);
  EXPECT_TRUE(low < high);
  EXPECT_TRUE(low <= high);
  EXPECT_FALSE(high <= low);
}

TEST(Bytes, ComparesWithViewsAndItself) {
  const std::string text = "abc";
  const Bytes bytes(text);
  const BytesView view(text);
  EXPECT_TRUE(bytes == view);
  EXPECT_FALSE(bytes < view);
  EXPECT_FALSE(view < bytes);
  EXPECT_TRUE(bytes == bytes);
  EXPECT_FALSE(bytes < bytes);
  EXPECT_TRUE(bytes <= bytes);
}

TEST(Bytes, BlankHasNoStorageAndMovesLeaveEmpty) {
  Bytes blank{Bytes::Blank{}};
  EXPECT_EQ(blank.size(), 0u);
  EXPECT_EQ(blank.data(), nullptr);
  Bytes source(std::string("secret"));
  Bytes target(std::move(source));
  EXPECT_EQ(target.string(), "secret");
  EXPECT_EQ(source.size(), 0u);
}

TEST(Bytes, ResizeKeepsPrefixAndRefusesOversize) {
  Bytes bytes(std::string("abcdef"));
  bytes.resize(3);
  EXPECT_EQ(bytes.string(), "abc");
  bytes.resize(40);
  // Only the first three bytes are compared, because the contents of the 37 added by growing are
  // not part of the check.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 3), "abc");
  // 2^33 is a size argument here, 8 GiB, and must raise instead of being allocated or cut down to
  // a narrower integer.
  EXPECT_THROW(Bytes(std::int64_t(1) << 33), Error);
}

TEST(Bytes, PrintsHexAbbreviated) {
  EXPECT_EQ(Bytes(std::string("\x01\xab", 2)).stringify(), "\"01ab\"");
  std::string printed = Bytes(std::string(100, 'a')).stringify();
  EXPECT_NE(printed.find("(100 bytes)"), std::string::npos);
}

TEST(Random, DrawsRequestedSizes) {
  require();
  // A null pointer is accepted when the count is zero.
  random_bytes(nullptr, 0);
  EXPECT_EQ(random_buffer(0).size(), 0u);
  Bytes a = random_buffer(32), b = random_buffer(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_FALSE(a == b);
  (void)random_value<std::uint8_t>();
}

// Above INT_MAX bytes every byte is still drawn: the tail past 2^31, which
// a single generator call cannot reach, is random too.
TEST(Random, FillsRequestsAboveTheGeneratorsCallSize) {
  // With a 32-bit int this is 2^31, so the buffer takes slightly more than 2 GiB of memory.
  const std::size_t beyond = std::size_t(std::numeric_limits<int>::max()) + 1;
  const std::size_t tail = 4096;
  Bytes big = random_buffer(beyond + tail);
  ASSERT_EQ(big.size(), beyond + tail);
  const std::string zeros(tail, '\0');
  EXPECT_NE(std::string(reinterpret_cast<const char*>(big.data()) + beyond, tail), zeros);
  // Covers the 4096 bytes that end right at the boundary; with the check above, both sides of it
  // are seen to be filled.
  EXPECT_NE(std::string(reinterpret_cast<const char*>(big.data()) + beyond - tail, tail), zeros);
}

// Seed source that throws at one step: 0 in open, 1 in read, 2 in close. Another value, such as
// -1, lets the three steps succeed.
struct FailingSource : SeedSource {
  int fail_at;
  bool closed = false;
  explicit FailingSource(int step) : fail_at(step) {}
  void open() override {
    if (fail_at == 0) throw Error("open failed");
  }
  void read(unsigned char* bytes, std::size_t count) override {
    if (fail_at == 1) throw Error("read failed");
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(i);
  }
  void close() override {
    // Set before the throw, so a failing close still counts as called.
    closed = true;
    if (fail_at == 2) throw Error("close failed");
  }
};

TEST(Seed, ReportsEachFailingStep) {
  for (int step = 0; step < 3; ++step) {
    FailingSource source(step);
    EXPECT_THROW(seed_random(source), Error) << step;
    // After a failed read the source must still be closed, or a real one would leak its handle.
    if (step == 1) {
      EXPECT_TRUE(source.closed);
    }
  }
  FailingSource fine(-1);
  EXPECT_NO_THROW(seed_random(fine));
  OsSeedSource os;
  EXPECT_NO_THROW(seed_random(os));
}

TEST(RawForm, BytesGoldenAndShortInput) {
  const Bytes abc(std::string("abc"));
  // Four zero bytes, then the length 3 as eight little-endian bytes, then the text: 4 + 8 + 3 =
  // 15. An empty buffer is the 12-byte header alone.
  const std::string expected(
      "\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00"
      "abc",
      15);
  EXPECT_EQ(raw_form(abc).string(), expected);
  EXPECT_EQ(raw_form(Bytes()).size(), 12u);
  Bytes back;
  read_raw(raw_form(abc), back);
  EXPECT_TRUE(back == abc);
  for (std::size_t cut = 0; cut < expected.size(); ++cut) {
    Bytes partial;
    EXPECT_THROW(read_raw(BytesView(expected.data(), cut), partial), vimo::Error) << cut;
  }
  // A hostile length is refused before anything is allocated.
  std::string huge("\x00\x00\x00\x00\xff\xff\xff\xff\xff\xff\xff\x7f", 12);
  // The eight length bytes read as 2^63 - 1, with no data behind them.
  Bytes target;
  EXPECT_THROW(read_raw(huge, target), vimo::Error);
}

}  // namespace
}  // namespace crypto

namespace crypto {
namespace {

TEST(Error, CarriesOpensslTextAndLeavesNoStaleErrors) {
  require();
  // Errors left by earlier calls would otherwise be reported in place of the empty queue's code 0.
  ERR_clear_error();
  try {
    raise_openssl_error("step failed: %s");
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("error:00000000"), std::string::npos) << e.what();
  }
  // Two queued errors: the first is reported, the second does not linger
  // to be blamed on a later failure.
  ERR_raise(ERR_LIB_EVP, EVP_R_BAD_DECRYPT);
  ERR_raise(ERR_LIB_RSA, RSA_R_DATA_TOO_LARGE);
  try {
    raise_openssl_error("step failed: %s");
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("bad decrypt"), std::string::npos) << e.what();
  }
  // Zero means that the queue is empty, so raising also dropped the RSA error.
  EXPECT_EQ(ERR_peek_error(), 0u);
}

}  // namespace
}  // namespace crypto
