#pragma once
// crypto/keys/rsa/: the RSA implementation of the key handles.
// Internal: building RSA EVP_PKEYs from their numbers.

#include <utility>
#include <vector>

#include <openssl/bn.h>

#include "crypto/openssl_handles.hh"

namespace crypto::rsa::detail {

using Number = std::pair<const char*, const BIGNUM*>;

/// A new RSA key from named numbers (OSSL_PKEY_PARAM_RSA_*); `with_private`
/// selects a key pair over a public key. Raises crypto::Error.
PkeyPtr build_key(const std::vector<Number>& numbers, bool with_private);

/// compare_numbers of one named number of two keys.
int compare_key_numbers(const EVP_PKEY* a, const EVP_PKEY* b, const char* name);

/// Checks numbers read from outside data, modulus first: the modulus within
/// the accepted sizes, every other number present and no longer than it.
/// Raises FormatError naming `what`.
void check_read_numbers(const std::vector<const BIGNUM*>& numbers, const char* what);

/// The interface comparisons of an RSA implementation `self` against any
/// implementation of the same interface: another algorithm is unequal and
/// orders by its number; an RSA one compares through Concrete's own.
template <class Concrete, class Interface>
bool equals_as(const Concrete& self, const Interface& other) {
  if (&self == &other) return true;
  if (other.algorithm() != self.algorithm()) return false;
  return self.equals(static_cast<const Concrete&>(other));
}

template <class Concrete, class Interface>
bool less_as(const Concrete& self, const Interface& other) {
  if (&self == &other) return false;
  if (other.algorithm() != self.algorithm()) return self.algorithm() < other.algorithm();
  return self.less(static_cast<const Concrete&>(other));
}

/// Whether `key` is an RSA key.
bool is_rsa(const EVP_PKEY* key);

}  // namespace crypto::rsa::detail
