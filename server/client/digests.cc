#include "server/client/digests.hh"

#include <memory>

#include <openssl/evp.h>

#include "server/wire_names.hh"
#include "vimo/core/exception.hh"

namespace server {

namespace {
constexpr char hex_digits[] = "0123456789abcdef";
constexpr char digest_failure[] = "cannot compute a SHA-256 digest";
}  // namespace

std::string sha256_hex(const std::string& text) {
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
    throw vimo::Exception(digest_failure);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &size) != 1)
    throw vimo::Exception(digest_failure);
  std::string result(2 * size, '0');
  for (unsigned int i = 0; i < size; ++i) {
    result[2 * i] = hex_digits[digest[i] >> 4];
    result[2 * i + 1] = hex_digits[digest[i] & 0x0f];
  }
  return result;
}

std::string hash_credentials(const std::string& login, const std::string& password) {
  const std::string salt = wire::text::credential_salt;
  return sha256_hex(login + salt + password + login + salt);
}

std::string hash_password(const std::string& password) {
  return sha256_hex(wire::text::password_salt + password);
}

}  // namespace server
