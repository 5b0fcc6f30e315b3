/*
 * Makes and recognises random bytes that end in a tag; both directions compute it through
 * label_digest, so they cannot drift apart.
 */
#include "crypto/tagged_random.hh"

#include <cstring>

#include "crypto/digest.hh"
#include "crypto/random.hh"
#include "vimo/core/assert.hh"

namespace crypto {
namespace {
constexpr DigestAlgorithm tag_digest = DigestAlgorithm::sha256;
constexpr std::size_t tag_digest_bytes = 32;

Bytes label_digest(const std::string& label, const unsigned char* random, std::size_t size) {
  return hash({BytesView(label), BytesView(random, size)}, tag_digest);
}
}  // namespace

Bytes tagged_random(std::size_t random, std::size_t tag, const std::string& label) {
  VIMO_ASSERT(tag <= tag_digest_bytes);
  // One draw covers both parts and the tail is then overwritten: with random 24 and tag 8, bytes
  // 24 to 31 receive the digest's first 8.
  Bytes bytes = random_buffer(random + tag);
  const Bytes digest = label_digest(label, bytes.data(), random);
  std::memcpy(bytes.data() + random, digest.data(), tag);
  return bytes;
}

bool carries_tag(const BytesView& bytes, std::size_t tag, const std::string& label) {
  VIMO_ASSERT(tag <= tag_digest_bytes);
  // Also keeps the subtraction below from going under zero; 8 bytes with an 8-byte tag are
  // refused.
  if (bytes.size() <= tag) return false;
  const std::size_t random = bytes.size() - tag;
  // The temporary digest lives until the whole comparison is done, so the view of it stays valid.
  return BytesView(label_digest(label, bytes.data(), random).data(), tag) ==
         BytesView(bytes.data() + random, tag);
}

}  // namespace crypto
