#pragma once
// vimo/os/: what the operating system tells: its description, host addresses, encodings.
// Conversions between wide text, the locale's narrow text and UTF-8, with
// character sets named by their Windows code page numbers.

#include <string>

namespace vimo {
namespace os {

/// The code page of the locale's character set (LC_CTYPE from the
/// environment); UTF-8 is 65001. std::invalid_argument for a character set
/// outside the table.
unsigned native_code_page();
/// The registered name of a code page's character set; std::invalid_argument
/// for a code page outside the table.
std::string charset_name(unsigned code_page);
/// Wide text (UTF-32 here) in the native character set; characters it
/// cannot represent are left out.
std::string ansi_from_wide(const std::wstring& text);
/// Native text to UTF-8; invalid input is left out.
std::string utf8_from_native(const std::string& text);
/// UTF-8 to native text; characters it cannot represent are left out.
std::string native_from_utf8(const char* text);

}  // namespace os
}  // namespace vimo
