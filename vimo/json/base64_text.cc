#include "vimo/json/base64_text.hh"

#include <array>

namespace vimo {
namespace json {
namespace detail {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> decoding_table() {
  std::array<signed char, 256> table{};
  for (auto& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = char(i);
  return table;
}

constexpr auto decoding = decoding_table();

}  // namespace

std::string base64_encode(const Byte* data, std::size_t size) {
  std::string text;
  text.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    unsigned group = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8 | data[i + 2];
    text += alphabet[group >> 18];
    text += alphabet[(group >> 12) & 63];
    text += alphabet[(group >> 6) & 63];
    text += alphabet[group & 63];
  }
  if (size - i == 1) {
    unsigned group = unsigned(data[i]) << 16;
    text += alphabet[group >> 18];
    text += alphabet[(group >> 12) & 63];
    text += "==";
  } else if (size - i == 2) {
    unsigned group = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8;
    text += alphabet[group >> 18];
    text += alphabet[(group >> 12) & 63];
    text += alphabet[(group >> 6) & 63];
    text += '=';
  }
  return text;
}

bool base64_decode(const std::string& text, Buffer& out) {
  if (text.size() % 4 != 0) return false;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int padding = 0;
    if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    unsigned group = 0;
    for (int k = 0; k < 4; ++k) {
      int value = 0;
      if (k < 4 - padding) {
        value = decoding[static_cast<unsigned char>(text[i + k])];
        if (value < 0) return false;
      }
      group = group << 6 | unsigned(value);
    }
    bytes += char(group >> 16);
    if (padding < 2) bytes += char((group >> 8) & 0xff);
    if (padding < 1) bytes += char(group & 0xff);
  }
  out.append(bytes.data(), Buffer::Size(bytes.size()));
  return true;
}

}  // namespace detail
}  // namespace json
}  // namespace vimo
