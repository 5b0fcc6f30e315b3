#pragma once
// crypto/keys/rsa/: the RSA implementation of the key handles, and RSA key generation.
// Generating RSA keys.

#include <utility>

#include "crypto/keys/rsa/private_key.hh"
#include "crypto/keys/rsa/public_key.hh"

namespace crypto::rsa {

/// A new RSA key of `bits` bits (public exponent 65537), split into a public
/// half holding only n and e and a private half owning the generated key.
/// Generations share one OpenSSL context and run one at a time. A size
/// outside the accepted range raises crypto::Error.
std::pair<PublicKey, PrivateKey> generate_key_pair(int bits);

}  // namespace crypto::rsa
