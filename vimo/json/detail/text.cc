#include "vimo/json/detail/text.hh"

#include <algorithm>
#include <cmath>

namespace vimo {
namespace json {
namespace detail {

namespace {

/// For each byte, the character after the backslash of its escape: 0 when
/// the byte is copied as it is, 'u' for the \u00XX form.
struct EscapeTable {
  char escape[256] = {};
  constexpr explicit EscapeTable(bool slash) {
    for (int c = 0; c < 0x20; ++c) escape[c] = 'u';
    escape[0x7f] = 'u';
    escape[int('\b')] = 'b';
    escape[int('\f')] = 'f';
    escape[int('\n')] = 'n';
    escape[int('\r')] = 'r';
    escape[int('\t')] = 't';
    escape[int('"')] = '"';
    escape[int('\\')] = '\\';
    if (slash) escape[int('/')] = '/';
  }
};

constexpr EscapeTable plain_slash(false);
constexpr EscapeTable escaped_slash(true);

template <class F>
void append_floating(std::string& out, F number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  char digits[48];
  char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, std::size_t(end - digits));
  if (std::find_if(digits, end, [](char c) { return c == '.' || c == 'e'; }) == end) out += ".0";
}

}  // namespace

void append_quoted(std::string& out, const char* text, std::size_t size, Slash slash) {
  const EscapeTable& table = slash == Slash::escaped ? escaped_slash : plain_slash;
  static const char hex[] = "0123456789abcdef";
  out += '"';
  const char* run = text;  // start of the bytes not yet copied
  const char* const end = text + size;
  for (const char* p = text; p != end; ++p) {
    const char e = table.escape[static_cast<unsigned char>(*p)];
    if (e == 0) continue;
    out.append(run, std::size_t(p - run));
    run = p + 1;
    if (e == 'u') {
      const unsigned char c = static_cast<unsigned char>(*p);
      const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
      out.append(escaped, sizeof escaped);
    } else {
      const char escaped[] = {'\\', e};
      out.append(escaped, sizeof escaped);
    }
  }
  out.append(run, std::size_t(end - run));
  out += '"';
}

int unescaped(char letter) {
  switch (letter) {
    case '"':
    case '\\':
    case '/':
      return letter;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return -1;
  }
}

int hex_digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t code) {
  if (code <= 0x7f) {
    out += char(code);
  } else if (code <= 0x7ff) {
    out += char(0xc0 | (code >> 6));
    out += char(0x80 | (code & 0x3f));
  } else if (code <= 0xffff) {
    out += char(0xe0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3f));
    out += char(0x80 | (code & 0x3f));
  } else {
    out += char(0xf0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3f));
    out += char(0x80 | ((code >> 6) & 0x3f));
    out += char(0x80 | (code & 0x3f));
  }
}

void append_real(std::string& out, double number) { append_floating(out, number); }

void append_real(std::string& out, float number) { append_floating(out, number); }

}  // namespace detail
}  // namespace json
}  // namespace vimo
