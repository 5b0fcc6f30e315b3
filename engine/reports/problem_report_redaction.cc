/*
 * Replaces secrets in text with a fixed mark by running a list of regular expressions over one
 * line at a time. A single word list decides what counts as a secret's name, both in the patterns
 * and in the plain name check, so a new word takes effect in both. The patterns are compiled on
 * first use and kept for later calls.
 */
#include "engine/reports/problem_report_redaction.hh"

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>

namespace engine {
namespace report {

namespace {

// Words that make a name a secret's name.
const char* const secret_words[] = {"password",      "passwd", "token",     "secret",
                                    "session",       "cookie", "signature", "credential",
                                    "authorization", "apikey", "api_key",   "private"};

// The words go into the patterns unescaped, so none may hold a regex metacharacter.
const std::string& words_pattern() {
  static const std::string pattern = [] {
    std::string p;
    for (const char* word : secret_words) p += (p.empty() ? "" : "|") + std::string(word);
    return p;
  }();
  return pattern;
}

struct Rule {
  std::regex pattern;
  std::string replacement;
};

// Groups keep what stands before the secret: user_token=abc becomes user_token=[redacted]. A JSON
// string or number becomes a quoted mark, so the member stays valid JSON.
const std::vector<Rule>& rules() {
  static const std::vector<Rule> list = [] {
    const auto flags = std::regex::ECMAScript | std::regex::icase;
    const std::string words = words_pattern();
    std::string mark = redacted_mark;
    return std::vector<Rule>{
        // Header lines: Cookie, Set-Cookie, Authorization, Proxy-Authorization.
        {std::regex("((?:set-)?cookie|(?:proxy-)?authorization)(\\s*:\\s*)[^\\r\\n]*", flags),
         "$1$2" + mark},
        // Credentials inside URLs.
        {std::regex("([a-z][a-z0-9+.-]*://)[^/\\s:@\"']+:[^/\\s@\"']*@", flags), "$1" + mark + "@"},
        // The query of URLs: signed URLs carry their signature there.
        {std::regex("([a-z][a-z0-9+.-]*://[^\\s?\"']*)\\?[^\\s\"'<>]*", flags), "$1?" + mark},
        // JSON members whose name says secret.
        {std::regex(
             "(\"[^\"]*(?:" + words + ")[^\"]*\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\s]+)",
             flags),
         "$1\"" + mark + "\""},
        // name=value and name: value whose name says secret.
        {std::regex("(\\b[\\w.-]*(?:" + words + ")[\\w.-]*\\s*[=:]\\s*)([^\\s,;&\"']+)", flags),
         "$1" + mark},
        {std::regex("(bearer\\s+)[^\\s\"']+", flags), "$1" + mark},
    };
  }();
  return list;
}

}  // namespace

// Matches a word anywhere in the name, so MyTokenId counts. The list must stay lower case, because
// only the name is lowered.
bool secret_name(const std::string& name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* word : secret_words)
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

std::string redact(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  // The <= admits an empty last line: for "a\n" the second pass starts at 2, the size, adds
  // nothing and stops, so the final newline is kept.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (const Rule& rule : rules())
      line = std::regex_replace(line, rule.pattern, rule.replacement);
    result += line;
    if (end == std::string::npos) break;
    result += '\n';
    start = end + 1;
  }
  return result;
}

}  // namespace report
}  // namespace engine
