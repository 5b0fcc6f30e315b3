#pragma once
// One-shot digests and HMACs.

#include <initializer_list>

#include <openssl/evp.h>

#include "crypto/algorithms.hh"
#include "crypto/bytes.hh"

namespace crypto {

/// The digest of `data` with the selected algorithm.
Bytes hash(const BytesView& data, DigestAlgorithm algorithm);

/// The digest of `parts` taken one after the other, as if they were one
/// block: what a frame digest over a header and a payload kept apart needs.
Bytes hash(std::initializer_list<BytesView> parts, DigestAlgorithm algorithm);

/// HMAC (RFC 2104) of `data` under `key`. The key is never logged.
Bytes hmac(const BytesView& data, const Bytes& key, DigestAlgorithm algorithm);

/// The cores, taking an OpenSSL digest object.
Bytes compute_digest(const BytesView& data, const EVP_MD* md);
Bytes compute_digest(std::initializer_list<BytesView> parts, const EVP_MD* md);
Bytes compute_hmac(const BytesView& data, const Bytes& key, const EVP_MD* md);

}  // namespace crypto
