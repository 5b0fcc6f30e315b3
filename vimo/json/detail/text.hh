#pragma once
// The pieces of JSON text that the layer's writers and readers share:
// escaped strings, integers and reals.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vimo {
namespace json {
namespace detail {

/// Whether a slash in a string is written with a backslash before it.
enum class Slash { plain, escaped };

/// Appends `size` bytes of `text` as a quoted JSON string. The double
/// quote and the backslash (and the slash when asked) are escaped with a
/// backslash; the control characters (0x00 to 0x1F and 0x7F) as \b, \f,
/// \n, \r, \t or \u00XX; every other byte is copied unchanged.
void append_quoted(std::string& out, const char* text, std::size_t size, Slash slash);

/// Appends `number` in the shortest form that reads back as the same double
/// (at most 17 significant digits). A whole number keeps a fraction or an
/// exponent so that it reads back as a real; infinities and NaN, which JSON
/// cannot write, become null.
void append_real(std::string& out, double number);
/// The same for a float: the shortest form that reads back as the same
/// float.
void append_real(std::string& out, float number);

/// The character that a backslash and `letter` stand for in a string (\",
/// \\, \/, \b, \f, \n, \r, \t), or -1 for any other letter, 'u' among
/// them.
int unescaped(char letter);

/// The value of a hexadecimal digit of either case, or -1.
int hex_digit_value(int c);

/// Appends the code point `code` (at most 0x10FFFF) as UTF-8.
void append_utf8(std::string& out, std::uint32_t code);

/// Appends `number` in decimal.
template <class I>
void append_integer(std::string& out, I number) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, std::size_t(end - digits));
}

}  // namespace detail
}  // namespace json
}  // namespace vimo
