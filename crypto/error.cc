/*
 * Turns the earliest OpenSSL error of the calling thread into a logged and thrown Error.
 */
#include "crypto/error.hh"

#include <openssl/err.h>

#include "crypto/limits.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("crypto.Error");

namespace crypto {

Error::Error(const std::string& message) : vimo::Error(message) {}

std::string openssl_error_text() {
  char text[limits::error_text_room];
  // Text longer than the buffer is cut, and stays null-terminated.
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  return text;
}

void raise_openssl_error(const char* site_format) {
  std::string text = openssl_error_text();
  // Must come after the text is taken from the queue.
  ERR_clear_error();
  std::string message = vimo::format_string(site_format, text);
  VIMO_LOG(2, "%s", message);
  throw Error(message);
}

}  // namespace crypto
