#include "http/request/masking.hh"

#include <boost/algorithm/string/case_conv.hpp>

#include "http/request/utility.hh"

namespace http {

// No XML or URL markup: a masked answer body still parses as before.
const char* const masked_text = "[masked]";

namespace {

void replace_all(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  std::string const placeholder(masked_text);
  for (auto at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + placeholder.size()))
    text.replace(at, secret.size(), placeholder);
}

}  // namespace

std::string loggable_header_value(const std::string& name, const std::string& value) {
  std::string const key = boost::algorithm::to_lower_copy(name);
  if (key == "authorization" || key == "proxy-authorization" || key == "cookie" ||
      key == "set-cookie" || key.find("token") != std::string::npos ||
      key.find("secret") != std::string::npos)
    return masked_text;
  return value;
}

std::string mask_secrets(std::string text, const std::vector<std::string>& secrets) {
  for (auto const& secret : secrets) {
    if (secret.empty()) continue;
    replace_all(text, secret);
    replace_all(text, xml_escape(secret));
    replace_all(text, escape(secret));
  }
  return text;
}

}  // namespace http
