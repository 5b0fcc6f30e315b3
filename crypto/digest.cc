/*
 * Computes digests and HMACs in one call each, returning them as owned bytes. The functions taking
 * an algorithm selector look up the OpenSSL digest object and hand over to the compute functions,
 * which also accept such an object directly. A digest of a single view goes through the list
 * version, so there is one hashing loop; HMAC has its own path.
 */
#include "crypto/digest.hh"

#include <openssl/hmac.h>

#include "crypto/error.hh"
#include "crypto/openssl_handles.hh"
#include "crypto/setup.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("crypto.digest");

namespace crypto {

namespace {
// A valid address to pass in place of a null pointer when there are no bytes.
const unsigned char empty_input[1] = {0};
}

Bytes compute_digest(const BytesView& data, const EVP_MD* md) {
  VIMO_LOG(4, "data %s", data);
  // The braces select the initializer_list overload; without them this would call itself forever.
  return compute_digest({data}, md);
}

// Part boundaries leave no trace: "ab" followed by "c" gives the digest of "abc". An empty list
// gives the digest of no bytes.
Bytes compute_digest(std::initializer_list<BytesView> parts, const EVP_MD* md) {
  require();
  VIMO_ASSERT(md);
  Bytes result(static_cast<std::int64_t>(EVP_MD_get_size(md)));
  MdCtxPtr context(EVP_MD_CTX_new());
  if (!context) raise_openssl_error("creating a digest context failed: %s");
  if (EVP_DigestInit_ex(context.get(), md, nullptr) <= 0)
    raise_openssl_error("digest initialisation failed: %s");
  for (const BytesView& data : parts) {
    VIMO_LOG(2, "digest of %s bytes", data.size());
    const void* bytes = data.data() ? static_cast<const void*>(data.data()) : empty_input;
    std::size_t size = data.data() ? data.size() : 0;
    if (EVP_DigestUpdate(context.get(), bytes, size) <= 0)
      raise_openssl_error("digest update failed: %s");
  }
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), result.data(), &length) <= 0)
    raise_openssl_error("digest finalisation failed: %s");
  result.resize(length);
  return result;
}

// Stricter than the digests about its input: a view with a null data pointer fails the assertion,
// even at size 0. The key may be empty.
Bytes compute_hmac(const BytesView& data, const Bytes& key, const EVP_MD* md) {
  VIMO_LOG(2, "hmac of %s bytes", data.size());
  VIMO_LOG(4, "data %s", data);
  require();
  VIMO_ASSERT(md);
  VIMO_ASSERT(data.data() != nullptr);
  Bytes result(static_cast<std::int64_t>(EVP_MD_get_size(md)));
  unsigned int length = 0;
  // HMAC() with a null key pointer would pick OpenSSL's own empty key; give it
  // an explicit one so that an empty key means exactly that.
  const void* key_bytes = key.data() ? static_cast<const void*>(key.data()) : empty_input;
  // The output buffer was sized from the digest, 32 bytes for SHA-256, because HMAC() writes there
  // without being told the room.
  if (!HMAC(md, key_bytes, static_cast<int>(key.size()), data.data(), data.size(), result.data(),
            &length))
    raise_openssl_error("computing an HMAC failed: %s");
  result.resize(length);
  return result;
}

Bytes hash(const BytesView& data, DigestAlgorithm algorithm) {
  VIMO_LOG(2, "hash of %s bytes with %s", data.size(), algorithm);
  return compute_digest(data, digest_by_algorithm(algorithm));
}

Bytes hash(std::initializer_list<BytesView> parts, DigestAlgorithm algorithm) {
  VIMO_LOG(2, "hash of %s parts with %s", parts.size(), algorithm);
  return compute_digest(parts, digest_by_algorithm(algorithm));
}

Bytes hmac(const BytesView& data, const Bytes& key, DigestAlgorithm algorithm) {
  VIMO_LOG(2, "hmac of %s bytes with %s", data.size(), algorithm);
  return compute_hmac(data, key, digest_by_algorithm(algorithm));
}

}  // namespace crypto
