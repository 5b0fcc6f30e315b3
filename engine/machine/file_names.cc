/*
 * Turns file names held as raw bytes into text for display, logs and JSON, and reads the JSON form
 * back. One decoder steps through the bytes, and its callers decide what an ill-formed byte
 * becomes: a replacement character, an escape, a switch to hexadecimal or an error. The display
 * and log forms cannot be turned back reliably; the JSON form can. Path ordering stands apart and
 * compares bytes without decoding.
 */
#include "engine/machine/file_names.hh"

#include <algorithm>
#include <cstdint>

#include "engine/error.hh"
#include "vimo/bytes/hex.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"

namespace engine {
namespace machine {

namespace {
/// The member of a name's JSON object that holds its bytes.
constexpr const char* bytes_member = "bytes";
constexpr const char* replacement = "\xEF\xBF\xBD";
constexpr const char* path_not_text =
    "%s cannot be sent: its name is not UTF-8 text, which the transfer's record needs (a "
    "folder that holds it can be sent)";
/// The status code of a send refused for what it was given.
constexpr std::int32_t refused_send = -6;

/// The length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t sequence_at(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t low = 0;
  std::uint32_t code = 0;
  // C0 and C1 could only start overlong forms, and F5 upward would pass 0x10FFFF. `low` is the
  // smallest value that needs this length: E0 80 AF decodes to 0x2F, below 0x800, so it is
  // refused.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, low = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, low = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, low = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  // Must precede the loop, which would otherwise read past a sequence cut off by the end of the
  // text.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and values past the last code point.
  if (code < low || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}
}  // namespace

bool is_utf8(const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = sequence_at(bytes, at);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string display_name(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = sequence_at(bytes, at);
    if (n == 0) {
      out += replacement;
      // Only one byte is skipped, so valid text right after a bad lead byte survives: E2 41
      // becomes U+FFFD and "A".
      ++at;
    } else {
      out.append(bytes, at, n);
      at += n;
    }
  }
  return out;
}

std::string loggable_name(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = sequence_at(bytes, at);
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (n == 0 || byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += digits[byte >> 4];
      out += digits[byte & 0x0f];
      ++at;
    } else {
      out.append(bytes, at, n);
      at += n;
    }
  }
  return out;
}

void refuse_paths_not_text(const std::list<std::string>& paths) {
  for (const auto& path : paths)
    if (!is_utf8(path))
      throw Error(vimo::format_string(path_not_text, display_name(path)), refused_send);
}

nlohmann::json name_json(const std::string& bytes) {
  // JSON strings must be UTF-8, and nlohmann's dump throws on other bytes by default. An empty
  // name counts as text.
  if (is_utf8(bytes)) return bytes;
  return nlohmann::json{{bytes_member, vimo::hex::encode(vimo::ReadOnlyWeakBuffer(bytes))}};
}

std::string name_from_json(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object() && value.size() == 1 && value.contains(bytes_member) &&
      value.at(bytes_member).is_string())
    return vimo::hex::decode(value.at(bytes_member).get<std::string>()).string();
  throw vimo::Error("a recorded file name is neither text nor bytes");
}

bool component_less(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    // With '/' as zero, "a/b" sorts before "a.txt", although '.' is the smaller byte.
    const auto x = static_cast<unsigned char>(a[i] == '/' ? '\0' : a[i]);
    const auto y = static_cast<unsigned char>(b[i] == '/' ? '\0' : b[i]);
    if (x != y) return x < y;
  }
  // A folder precedes its contents; equal paths give false, as sorting requires.
  return a.size() < b.size();
}

}  // namespace machine
}  // namespace engine
