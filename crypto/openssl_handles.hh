/*
 * Pairs OpenSSL types with their free functions through std::unique_ptr, so that an object is
 * released when its handle goes out of scope, also during an exception. The handles move but do
 * not copy, which leaves one owner per object. The deleters hold no state and accept null.
 */
#pragma once
// Owning handles of OpenSSL objects.

#include <memory>

#include <openssl/bn.h>
#include <openssl/evp.h>

namespace crypto {

struct EvpPkeyDeleter {
  void operator()(EVP_PKEY* key) const {
    if (key) EVP_PKEY_free(key);
  }
};
struct EvpPkeyCtxDeleter {
  void operator()(EVP_PKEY_CTX* context) const {
    if (context) EVP_PKEY_CTX_free(context);
  }
};
/// Clears the number before freeing it: numbers may be private.
struct BignumDeleter {
  // BN_clear_free overwrites the digits first; BN_free would leave a private number readable in
  // released memory.
  void operator()(BIGNUM* number) const {
    if (number) BN_clear_free(number);
  }
};
struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* context) const {
    if (context) EVP_CIPHER_CTX_free(context);
  }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* context) const {
    if (context) EVP_MD_CTX_free(context);
  }
};

using PkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyDeleter>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, EvpPkeyCtxDeleter>;
using BignumPtr = std::unique_ptr<BIGNUM, BignumDeleter>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

}  // namespace crypto
