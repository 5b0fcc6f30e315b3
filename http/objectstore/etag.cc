#include "http/objectstore/etag.hh"

#include <algorithm>
#include <cctype>

#include <boost/algorithm/string/case_conv.hpp>

#include "http/objectstore/errors.hh"
#include "vimo/core/format.hh"

namespace objectstore {

namespace {
bool hex_digits(const std::string& text, std::size_t begin, std::size_t end) {
  return std::all_of(text.begin() + begin, text.begin() + end,
                     [](unsigned char c) { return std::isxdigit(c) != 0; });
}
}  // namespace

std::optional<std::string> etag_digest(const std::string& etag) {
  std::string tag = etag;
  if (tag.size() >= 2 && (tag[0] == 'W' || tag[0] == 'w') && tag[1] == '/') tag.erase(0, 2);
  if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"')
    tag = tag.substr(1, tag.size() - 2);
  if (tag.empty()) throw AnswerError(vimo::format_string("ETag \"%s\" holds no digest", etag));
  boost::algorithm::to_lower(tag);
  auto const dash = tag.find('-');
  if (dash == 32 && hex_digits(tag, 0, 32) && dash + 1 < tag.size() &&
      std::all_of(tag.begin() + 33, tag.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  return tag;
}

}  // namespace objectstore
