#pragma once
// The pieces of JSON text that every writer of the layer shares: escaped
// strings, integers and reals.

#include <charconv>
#include <cstddef>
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
