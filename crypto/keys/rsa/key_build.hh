#pragma once
// Internal: building RSA EVP_PKEYs from their numbers.

#include <array>
#include <iosfwd>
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

/// Puts `key` into `slot` and runs `prepare`; when that fails the slot lets
/// go of the key again, so that the caller keeps it.
template <class Prepare>
void take_key(PkeyPtr& slot, EVP_PKEY* key, Prepare prepare) {
  slot.reset(key);
  try {
    prepare();
  } catch (...) {
    (void)slot.release();
    throw;
  }
}

/// A new Concrete built from `key`, which it takes; `key` is freed when
/// building fails.
template <class Concrete>
Concrete adopt_key(EVP_PKEY* key) {
  PkeyPtr owned(key);
  Concrete made(key);
  (void)owned.release();
  return made;
}

/// The printed form of an RSA key: "<n, e" then `marker`, then ">(" and the
/// paddings of its three operation contexts. Never a private number.
void print_key(std::ostream& out, const EVP_PKEY* key, const char* marker,
               const std::array<EVP_PKEY_CTX*, 3>& contexts);

}  // namespace crypto::rsa::detail
