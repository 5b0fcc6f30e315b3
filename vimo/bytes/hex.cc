/*
 * Converts bytes to hexadecimal text and back; the overloads that return a value run the appending
 * ones on an empty result. Decoding grows the output once, fills the new tail, and shrinks it back
 * before throwing on a bad digit.
 */
#include "vimo/bytes/hex.hh"

#include "vimo/bytes/hex_digits.hh"
#include "vimo/core/format.hh"

namespace vimo {
namespace hex {

namespace {

// Upper-case digits give -1 like any other foreign character, so "AF" is rejected.
int value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string encode(ReadOnlyWeakBuffer bytes) {
  std::string out;
  encode(bytes, out);
  return out;
}

void encode(ReadOnlyWeakBuffer bytes, std::string& out) {
  append_digits(bytes.data(), bytes.size(), out);
}

Buffer decode(const std::string& text) {
  Buffer out;
  decode(text, out);
  return out;
}

void decode(const std::string& text, Buffer& out) {
  if (text.size() % 2)
    throw DecodeError(format_string("hexadecimal text of odd length %s", text.size()));
  if (text.empty()) return;
  const Buffer::Size old = out.size();
  // The length check of Buffer raises length_error before any allocation
  // for text whose bytes could not fit.
  if (text.size() / 2 > Buffer::Size(-1) - old)
    throw DecodeError(format_string("hexadecimal text of %s characters is too long", text.size()));
  out.size(old + Buffer::Size(text.size() / 2));
  Byte* p = out.data() + old;
  // The even length checked above keeps text[i + 1] in range; "1f" gives 1 << 4 | 15 = 31.
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = value(text[i]);
    const int low = value(text[i + 1]);
    if (high < 0 || low < 0) {
      out.size(old);
      throw DecodeError(
          format_string("invalid hexadecimal digit at offset %s", high < 0 ? i : i + 1));
    }
    *p++ = Byte(high << 4 | low);
  }
}

}  // namespace hex
}  // namespace vimo
