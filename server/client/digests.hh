#pragma once
// The digests through which passwords travel to the service.

#include <string>

namespace server {

/// The SHA-256 digest of the bytes of `text`, as 64 lower-case hex digits.
/// Raises vimo::Exception when OpenSSL fails.
std::string sha256_hex(const std::string& text);
/// The digest of a login and its password that the service checks.
std::string hash_credentials(const std::string& login, const std::string& password);
/// The digest of a password alone.
std::string hash_password(const std::string& password);

}  // namespace server
