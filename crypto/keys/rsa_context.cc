/*
 * Prepares OpenSSL contexts for RSA operations, reports the padding a context carries, and turns
 * big numbers into text and back. The reporting functions read the padding from the context
 * itself, so they describe what an operation will use, not what a key's version suggests. Failures
 * become exceptions; where the error queue is handled directly, its text is copied before the
 * queue is cleared.
 */
#include "crypto/keys/rsa_context.hh"

#include <ostream>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include "crypto/error.hh"
#include "crypto/limits.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"

namespace crypto {

namespace {

constexpr const char* text_bad_version = "unsupported key format version %s";
constexpr const char* text_bad_padding = "RSA padding %s is not supported here";

int read_padding(EVP_PKEY_CTX* context) {
  int padding = 0;
  // OpenSSL signals failure with zero or a negative number, so only a positive result leaves a
  // usable value in `padding`.
  if (EVP_PKEY_CTX_get_rsa_padding(context, &padding) <= 0)
    raise_openssl_error("reading the RSA padding failed: %s");
  return padding;
}

// Frees the text BN_bn2hex allocates on every exit, exceptions included. A copy would free the
// same text twice.
struct OpenSslString {
  char* text;
  ~OpenSslString() { OPENSSL_free(text); }
};

}  // namespace

PkeyCtxPtr make_pkey_context(EVP_PKEY* key, PkeyInit init, int padding) {
  PkeyCtxPtr context(EVP_PKEY_CTX_new(key, nullptr));
  if (!context) raise_openssl_error("creating a key operation context failed: %s");
  // Initialising comes first: OpenSSL refuses a padding on a context with no operation chosen. The
  // handle frees the context if this step or the next raises.
  if (init(context.get()) <= 0)
    raise_openssl_error("initialising a key operation context failed: %s");
  if (EVP_PKEY_CTX_set_rsa_padding(context.get(), padding) <= 0)
    raise_openssl_error("setting the RSA padding failed: %s");
  return context;
}

int padding_for_version(std::uint16_t version) {
  switch (version) {
    case 0:
      return RSA_PKCS1_OAEP_PADDING;
    case 1:
      return RSA_PKCS1_PADDING;
  }
  throw Error(vimo::format_string(text_bad_version, version));
}

int context_padding(EVP_PKEY_CTX* context) {
  int padding = read_padding(context);
  switch (padding) {
    // At least 11 bytes of a block go to this padding, 11 * 8 = 88 bits.
    case 1:
      return 88;  // PKCS #1 v1.5
    case 2:
      return 88;  // SSL v2.3
    case 3:
      return 0;  // none
    // Two SHA-1 digests and two more bytes: (2 * 20 + 2) * 8 = 336 bits.
    case 4:
      return 336;  // OAEP with SHA-1
    case 5:
      return 24;  // X9.31
  }
  throw Error(vimo::format_string(text_bad_padding, padding));
}

void print_context_padding(std::ostream& out, EVP_PKEY_CTX* context) {
  int padding = read_padding(context);
  switch (padding) {
    case 1:
      out << "pkcs1";
      return;
    case 2:
      out << "sslv23";
      return;
    case 3:
      out << "none";
      return;
    case 4:
      out << "oaep";
      return;
    case 5:
      out << "x931";
      return;
    // PSS has a name here, but context_padding raises for it.
    case 6:
      out << "pss";
      return;
  }
  throw Error(vimo::format_string(text_bad_padding, padding));
}

std::ostream& operator<<(std::ostream& out, const BIGNUM* number) {
  OpenSslString hex{BN_bn2hex(number)};
  if (!hex.text) raise_openssl_error("converting a big number to text failed: %s");
  std::string text(hex.text);
  if (text.size() <= limits::bignum_print_whole_max) return out << text;
  // The size rounds up to whole bytes: 9 bits give (9 + 7) / 8 = 2. A 2048-bit modulus has 512
  // digits and prints as 25 digits, "...256 bytes...", 25 digits. std::dec is needed in case the
  // stream was left in hexadecimal, and it stays set afterwards.
  out << text.substr(0, limits::bignum_print_edge) << "..." << std::dec
      << (BN_num_bits(number) + 7) / 8 << " bytes"
      << "..." << text.substr(text.size() - limits::bignum_print_edge);
  return out;
}

std::string bignum_to_hex(const BIGNUM* const& number) {
  OpenSslString hex{BN_bn2hex(number)};
  if (!hex.text) {
    std::string error = openssl_error_text();
    ERR_clear_error();
    throw vimo::Error(vimo::format_string("converting a big number to text failed: %s", error));
  }
  return hex.text;
}

BIGNUM* hex_to_bignum(const std::string& text) {
  // Null makes BN_hex2bn allocate the number, which the caller then owns and must free.
  BIGNUM* number = nullptr;
  if (BN_hex2bn(&number, text.c_str()) == 0) {
    std::string error = openssl_error_text();
    ERR_clear_error();
    throw vimo::Error(vimo::format_string("reading a big number from text failed: %s", error));
  }
  return number;
}

BignumPtr key_number(const EVP_PKEY* key, const char* name) {
  BIGNUM* number = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &number) != 1) {
    // An absent number is an ordinary answer, so its queued error must not surface in a later
    // report.
    ERR_clear_error();
    return nullptr;
  }
  return BignumPtr(number);
}

int compare_numbers(const BIGNUM* a, const BIGNUM* b) {
  // Null against a number gives 0 - 1 = -1, the reverse gives 1, two nulls give 0: absent numbers
  // sort first.
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  return BN_cmp(a, b);
}

}  // namespace crypto
