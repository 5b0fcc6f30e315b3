#pragma once
// Random bytes that say what made them: a random part followed by a tag, a
// digest of a fixed label and that part. Whoever knows the label can tell
// them from any other random bytes; whoever does not sees random bytes
// only, and the saying goes with any change of them.
#include <cstddef>
#include <string>

#include "crypto/bytes.hh"

namespace crypto {

/// `random` random bytes followed by the first `tag` bytes (at most 32) of
/// the SHA-256 digest of `label` and them.
Bytes tagged_random(std::size_t random, std::size_t tag, const std::string& label);

/// Whether `bytes` ends in the `tag`-byte tag of `label` over the bytes
/// before it, as tagged_random makes them; false for bytes too short to
/// hold a tag and anything before it.
bool carries_tag(const BytesView& bytes, std::size_t tag, const std::string& label);

}  // namespace crypto
