#pragma once
// Random bytes from OpenSSL's cryptographically strong generator.

#include <cstddef>
#include <type_traits>

#include "crypto/bytes.hh"
#include "crypto/setup.hh"

namespace crypto {

/// Fills `count` bytes at `bytes` (RAND_bytes, in chunks of at most
/// limits::random_chunk bytes, so that every requested byte is drawn);
/// raises crypto::Error when the generator fails. Callers run require()
/// first.
void random_bytes(void* bytes, std::size_t count);

/// `count` random bytes.
Bytes random_buffer(std::size_t count);

/// A random value of an unsigned integer type.
template <class T>
T random_value() {
  static_assert(std::is_unsigned<T>::value, "random_value draws unsigned integers");
  require();
  T value;
  random_bytes(&value, sizeof value);
  return value;
}

}  // namespace crypto
