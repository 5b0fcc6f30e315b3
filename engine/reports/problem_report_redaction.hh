#pragma once
// Removing secrets from texts that leave the machine: problem reports and
// event records.
#include <string>

namespace engine {
namespace report {

/// The text with every secret it shows replaced by a fixed mark: cookie and
/// authorization header values, the values of names that say password,
/// token, secret, session, cookie, signature, credential or key (as
/// name=value, name: value or a JSON member), the credentials of URLs
/// (scheme://user:password@) and the query of URLs (where signed URLs carry
/// their signature). Line by line; never fails.
std::string redact(const std::string& text);

/// Whether `name` names a secret (the words above, any case).
bool secret_name(const std::string& name);

/// The mark that stands where a secret was.
constexpr const char* redacted_mark = "[redacted]";

}  // namespace report
}  // namespace engine
