#include "crypto/random.hh"

#include <openssl/rand.h>

#include "crypto/error.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("crypto.random");

namespace crypto {

void random_bytes(void* bytes, int count) {
  if (count <= 0) return;
  if (RAND_bytes(static_cast<unsigned char*>(bytes), count) <= 0)
    raise_openssl_error("drawing random bytes failed: %s");
}

Bytes random_buffer(std::size_t count) {
  VIMO_LOG(2, "drawing %s random bytes", count);
  require();
  Bytes bytes(static_cast<std::int64_t>(count));
  random_bytes(bytes.data(), static_cast<int>(count));
  return bytes;
}

}  // namespace crypto
