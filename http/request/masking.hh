#pragma once
// Keeping secrets out of log lines and error messages.
#include <string>
#include <vector>

namespace http {

/// The placeholder that stands for a secret.
extern const char* const masked_text;

/// The header's value as a log line may show it: credentials, cookies,
/// session tokens and secrets become the placeholder, everything else
/// stays whole.
std::string loggable_header_value(const std::string& name, const std::string& value);

/// `text` with every occurrence of each non-empty secret replaced by the
/// placeholder, also where it stands percent-escaped or XML-escaped (as a
/// server echoing a request header may send it back). For answer bodies that
/// are logged or put into errors.
std::string mask_secrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace http
