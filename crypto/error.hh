#pragma once
// The exception of the cryptography and the rendering of OpenSSL's errors.

#include <string>

#include "vimo/core/exception.hh"

namespace crypto {

/// Error is the exception every failed cryptographic operation raises; when
/// OpenSSL refused a step, its message names the step and carries OpenSSL's
/// text for the earliest error queued on the calling thread.
class Error : public vimo::Error {
 public:
  explicit Error(const std::string& message);
};

/// The text of the earliest error on the calling thread's OpenSSL error queue;
/// the error is taken off the queue. An empty queue renders code 0.
std::string openssl_error_text();

/// Raises Error with `site_format` (one "%s" slot) filled with the earliest
/// queued OpenSSL error. The rest of the thread's queue is dropped, so that a
/// later failure never reports a stale error of this one.
[[noreturn]] void raise_openssl_error(const char* site_format);

}  // namespace crypto
