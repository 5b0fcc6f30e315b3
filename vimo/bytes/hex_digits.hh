#pragma once
// The hexadecimal digits of raw bytes: what the byte strings' printing and
// the hexadecimal text of byte strings (hex.hh) both write.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vimo {
namespace hex {

/// Appends two lowercase digits per byte, high half first, to out.
inline void append_digits(const std::uint8_t* bytes, std::size_t count, std::string& out) {
  if (count == 0) return;
  static constexpr char digits[] = "0123456789abcdef";
  const std::size_t start = out.size();
  out.resize(start + 2 * count);
  char* p = &out[start];
  for (std::size_t i = 0; i < count; ++i) {
    *p++ = digits[bytes[i] >> 4];
    *p++ = digits[bytes[i] & 0xf];
  }
}

}  // namespace hex
}  // namespace vimo
