/*
 * Checks that digesting incrementally, by raw bytes or by whole objects, gives the same result as
 * hashing the complete bytes in one call.
 */
#include "crypto/digest_writer.hh"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/digest.hh"
#include "crypto/raw_form.hh"
#include "vimo/bytes/hex.hh"

namespace crypto {
namespace {

std::string hex(const Bytes& bytes) { return vimo::hex::encode(bytes.buffer()); }

// Each byte depends on its index alone, so a shorter pattern is a prefix of a longer one. The i /
// 251 term breaks the 256-byte period: index 251 gives (32881 + 1) & 0xff = 0x72.
std::string pattern(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
  return out;
}

// Whatever the pieces the bytes come in, around and across the writer's
// own pieces, the digest is the one of all the bytes at once.
TEST(DigestWriter, DigestsTheBytesWrittenWhateverTheirPieces) {
  constexpr std::size_t piece = DigestWriter::piece_bytes;
  // The empty row finishes without a write. The row starting with 3 straddles a boundary, lands
  // exactly on two pieces and leaves 7 bytes for finish.
  const std::vector<std::vector<std::size_t>> rows = {
      {},
      {0},
      {1},
      {piece - 1, 1},
      {piece},
      {piece, 0, piece},
      {3, piece, piece - 3, 7},
      {5 * piece + 17},
  };
  for (const auto algorithm : {DigestAlgorithm::sha256, DigestAlgorithm::sha1}) {
    for (const auto& row : rows) {
      std::string all;
      DigestWriter digest(algorithm);
      for (std::size_t n : row) {
        // Takes the next n bytes of the pattern, so a lost, repeated or reordered piece changes
        // the digest.
        const std::string bytes = pattern(all.size() + n).substr(all.size());
        digest.write(bytes.data(), bytes.size());
        all += bytes;
      }
      EXPECT_EQ(hex(digest.finish()), hex(hash(all, algorithm)))
          << algorithm << ", " << row.size() << " pieces, " << all.size() << " bytes";
    }
  }
}

TEST(DigestWriter, DigestsAnObjectAsItsRawForm) {
  const std::vector<std::pair<std::string, std::uint64_t>> pairs = {{"a", 1}, {pattern(9000), 2}};
  DigestWriter digest(DigestAlgorithm::sha256);
  digest.write_object(pairs);
  EXPECT_EQ(hex(digest.finish()), hex(hash(BytesView(raw_form(pairs)), DigestAlgorithm::sha256)));
}

}  // namespace
}  // namespace crypto
