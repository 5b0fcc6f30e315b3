/*
 * Replaces control characters in UTF-8 text with visible escapes, so that line breaks and
 * bidirectional marks show up as text. escape_controls walks the string, decodes two- and
 * three-byte sequences and copies whatever needs no escape; bidi_control_at uses the same decoder
 * at a single position.
 */
#include "vimo/core/controls.hh"

#include <cstdint>
#include <cstdio>

namespace vimo {

namespace {

std::uint8_t byte(const std::string& text, std::size_t at) {
  return static_cast<std::uint8_t>(text[at]);
}

// The code point of the two- or three-byte sequence at `at` when it is one,
// with its length; 0 otherwise. Longer and ill-formed sequences hold no
// control that matters here.
std::uint32_t short_sequence_at(const std::string& text, std::size_t at, std::size_t& length) {
  const std::uint8_t lead = byte(text, at);
  length = 0;
  // The bound is tested before the next byte is read. Leads C0 and C1 could only begin overlong
  // forms, so the range starts at C2; C2 85 gives 2 << 6 | 5 = 0x85.
  if (lead >= 0xC2 && lead <= 0xDF && at + 1 < text.size() && (byte(text, at + 1) & 0xC0) == 0x80) {
    length = 2;
    return (lead & 0x1Fu) << 6 | (byte(text, at + 1) & 0x3Fu);
  }
  if (lead >= 0xE0 && lead <= 0xEF && at + 2 < text.size() && (byte(text, at + 1) & 0xC0) == 0x80 &&
      (byte(text, at + 2) & 0xC0) == 0x80) {
    // For example, E2 80 AE gives 0x2000 | 0 | 0x2E = 0x202E, a bidirectional control.
    const std::uint32_t code =
        (lead & 0x0Fu) << 12 | (byte(text, at + 1) & 0x3Fu) << 6 | (byte(text, at + 2) & 0x3Fu);
    if (code < 0x800) return 0;  // overlong
    length = 3;
    return code;
  }
  return 0;
}

bool bidi_control(std::uint32_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// A character outside the ASCII range that `escape_controls` escapes.
bool escaped_code(std::uint32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029 || bidi_control(code);
}

}  // namespace

// Returns the control's length in bytes, 2 for U+061C and 3 for the others, or 0 when there is
// none. `at` must not exceed text.size().
std::size_t bidi_control_at(const std::string& text, std::size_t at) {
  std::size_t length = 0;
  const std::uint32_t code = short_sequence_at(text, at, length);
  return length != 0 && bidi_control(code) ? length : 0;
}

std::string escape_controls(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  char escape[8];
  for (std::size_t at = 0; at < text.size();) {
    const std::uint8_t lead = byte(text, at);
    if (lead < 0x20 || lead == 0x7F) {
      if (lead == '\n')
        out += "\\n";
      else if (lead == '\r')
        out += "\\r";
      else if (lead == '\t')
        out += "\\t";
      else {
        std::snprintf(escape, sizeof escape, "\\x%02x", lead);
        out += escape;
      }
      ++at;
      continue;
    }
    std::size_t length = 0;
    const std::uint32_t code = lead < 0x80 ? 0 : short_sequence_at(text, at, length);
    if (length != 0 && escaped_code(code)) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
      out += escape;
      at += length;
      continue;
    }
    // Longer or ill-formed sequences pass through one byte at a time; a continuation byte is not a
    // valid lead, so it is copied as well.
    out += text[at];
    ++at;
  }
  return out;
}

}  // namespace vimo
