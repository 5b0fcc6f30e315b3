#pragma once
// Drivers of one-shot public-key operations on prepared contexts, and key
// envelopes that carry data of any length.

#include <openssl/evp.h>

#include "crypto/bytes.hh"

namespace crypto {

/// The signature of EVP_PKEY_encrypt, EVP_PKEY_decrypt, EVP_PKEY_sign and
/// EVP_PKEY_verify_recover.
using PkeyOperation = int (*)(EVP_PKEY_CTX*, unsigned char*, std::size_t*, const unsigned char*,
                              std::size_t);
/// The signature of EVP_PKEY_verify.
using PkeyVerifier = int (*)(EVP_PKEY_CTX*, const unsigned char*, std::size_t, const unsigned char*,
                             std::size_t);

/// Runs `operation` over `input` on `context`. The input must not be longer
/// than the key's modulus (assertion: callers size their inputs).
Bytes run_pkey_operation(const BytesView& input, EVP_PKEY_CTX* context, PkeyOperation operation);

/// run_pkey_operation with tracing.
Bytes pkey_operation(const Bytes& input, EVP_PKEY_CTX* context, PkeyOperation operation);

/// True for a matching signature, false for one that does not match (wrong
/// length included); crypto::Error only when OpenSSL fails otherwise.
bool pkey_verify(const Bytes& signature, const Bytes& data, EVP_PKEY_CTX* context,
                 PkeyVerifier verifier);

/// Bits a secret key's raw form adds to its password bits.
int envelope_overhead();

/// An envelope: the raw form of a one-time AES-256 secret key put through
/// `operation`, then the data encrypted under that key, as two byte-string
/// objects. `padding_bits` is what the context's padding takes from a block.
Bytes seal_with_key(const BytesView& data, EVP_PKEY_CTX* context, PkeyOperation operation,
                    int padding_bits);

/// Opens an envelope with the inverse operation. A damaged, cut or foreign
/// envelope raises FormatError or crypto::Error, never an assertion.
Bytes open_with_key(const Bytes& envelope, EVP_PKEY_CTX* context, PkeyOperation operation);

}  // namespace crypto
