#pragma once
// Keys in PEM text, for exchange with OpenSSL's command-line tools.

#include <string>

#include "crypto/keys/private_key.hh"
#include "crypto/keys/public_key.hh"

namespace crypto {

/// An RSA private key from PEM text; other keys or bad text raise crypto::Error.
PrivateKey private_key_from_pem(const std::string& pem);
/// An RSA public key from PEM text ("PUBLIC KEY", SubjectPublicKeyInfo).
PublicKey public_key_from_pem(const std::string& pem);
/// SubjectPublicKeyInfo PEM text of an RSA public key.
std::string public_key_to_pem(const PublicKey& key);

}  // namespace crypto
