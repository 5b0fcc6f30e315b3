/*
 * Fills memory from OpenSSL's generator; random_buffer adds the set-up call and the allocation
 * around random_bytes.
 */
#include "crypto/random.hh"

#include <openssl/rand.h>

#include <algorithm>

#include "crypto/error.hh"
#include "crypto/limits.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("crypto.random");

namespace crypto {

void random_bytes(void* bytes, std::size_t count) {
  auto* at = static_cast<unsigned char*>(bytes);
  while (count > 0) {
    // The cap keeps the cast to int below from overflowing. A count of 2621440 is drawn as
    // 1048576, 1048576 and 524288 bytes; zero draws nothing.
    const std::size_t chunk = std::min(count, limits::random_chunk);
    if (RAND_bytes(at, static_cast<int>(chunk)) <= 0)
      raise_openssl_error("drawing random bytes failed: %s");
    at += chunk;
    count -= chunk;
  }
}

Bytes random_buffer(std::size_t count) {
  VIMO_LOG(2, "drawing %s random bytes", count);
  require();
  Bytes bytes(static_cast<std::int64_t>(count));
  random_bytes(bytes.data(), count);
  return bytes;
}

}  // namespace crypto
