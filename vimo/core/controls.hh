#pragma once
// Control characters in text that comes from outside: what a log line or a
// file name must not carry as it came.

#include <cstddef>
#include <string>

namespace vimo {

/// The length in bytes of the UTF-8 encoded bidirectional control at `at`
/// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069: what
/// reorders the text around it), or 0.
std::size_t bidi_control_at(const std::string& text, std::size_t at);

/// `text` with every character that can break or reorder a line written as
/// an escape: the C0 controls (\n, \r, \t, else \xNN), DEL (\x7f), the C1
/// controls, U+2028, U+2029 and the bidirectional controls (\uNNNN).
/// Everything else, ill-formed UTF-8 included, is kept as it is.
std::string escape_controls(const std::string& text);

}  // namespace vimo
