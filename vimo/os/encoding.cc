#include "vimo/os/encoding.hh"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include <boost/locale/encoding.hpp>

namespace vimo {
namespace os {

namespace {

const std::map<unsigned, std::string>& table() {
  static const std::map<unsigned, std::string> names = {
      {874, "windows-874"},    {932, "Shift_JIS"},     {936, "GB2312"},
      {949, "KS_C_5601-1987"}, {950, "Big5"},          {1250, "windows-1250"},
      {1251, "windows-1251"},  {1252, "windows-1252"}, {1253, "windows-1253"},
      {1254, "windows-1254"},  {1255, "windows-1255"}, {1256, "windows-1256"},
      {1257, "windows-1257"},  {1258, "windows-1258"}, {20127, "US-ASCII"},
      {20866, "KOI8-R"},       {20932, "EUC-JP"},      {21866, "KOI8-U"},
      {28591, "ISO-8859-1"},   {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},
      {28594, "ISO-8859-4"},   {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},
      {28597, "ISO-8859-7"},   {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"},
      {28603, "ISO-8859-13"},  {28605, "ISO-8859-15"}, {50220, "ISO-2022-JP"},
      {50225, "ISO-2022-KR"},  {51949, "EUC-KR"},      {54936, "GB18030"},
      {65001, "UTF-8"},
  };
  return names;
}

// Upper case without '-' and '_': "utf-8", "UTF8" and "UTF_8" are one.
std::string normal(const std::string& name) {
  std::string out;
  for (char c : name)
    if (c != '-' && c != '_') out += char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

unsigned code_page_of(const std::string& codeset) {
  const std::string n = normal(codeset);
  for (const auto& [page, name] : table())
    if (normal(name) == n) return page;
  // What glibc calls some of them.
  static const std::map<std::string, unsigned> aliases = {
      {"ANSIX3.41968", 20127}, {"ASCII", 20127},   {"SJIS", 932},
      {"EUCKR", 51949},        {"BIG5HKSCS", 950},
  };
  auto alias = aliases.find(n);
  if (alias != aliases.end()) return alias->second;
  if (n.compare(0, 2, "CP") == 0 && n.size() > 2 &&
      std::all_of(n.begin() + 2, n.end(), ::isdigit)) {
    const unsigned page = unsigned(std::stoul(n.substr(2)));
    if (table().count(page)) return page;
  }
  throw std::invalid_argument("unsupported character set " + codeset);
}

}  // namespace

unsigned native_code_page() {
  // A locale object of our own: the process's locale is left as it is.
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", nullptr);
  std::string codeset = "ANSI_X3.4-1968";
  if (locale) {
    codeset = ::nl_langinfo_l(CODESET, locale);
    ::freelocale(locale);
  }
  return code_page_of(codeset);
}

std::string charset_name(unsigned code_page) {
  auto it = table().find(code_page);
  if (it == table().end())
    throw std::invalid_argument("unsupported code page " + std::to_string(code_page));
  return it->second;
}

std::string ansi_from_wide(const std::wstring& text) {
  if (text.empty()) return {};
  try {
    return boost::locale::conv::from_utf(text, charset_name(native_code_page()),
                                         boost::locale::conv::skip);
  } catch (const boost::locale::conv::conversion_error&) {
    return {};
  }
}

std::string utf8_from_native(const std::string& text) {
  return boost::locale::conv::to_utf<char>(text, charset_name(native_code_page()),
                                           boost::locale::conv::skip);
}

std::string native_from_utf8(const char* text) {
  return boost::locale::conv::from_utf<char>(text, charset_name(native_code_page()),
                                             boost::locale::conv::skip);
}

}  // namespace os
}  // namespace vimo
