#pragma once
// Base64 texts of byte buffers in JSON documents.

#include <string>

#include "vimo/buffer.hh"

namespace vimo {
namespace json {
namespace detail {

/// The standard-alphabet base64 text of `size` bytes, with "=" padding.
std::string base64_encode(const Byte* data, std::size_t size);

/// Appends the bytes of a padded standard-alphabet base64 text to `out`;
/// false (with `out` unchanged) when the text is not such a text.
bool base64_decode(const std::string& text, Buffer& out);

}  // namespace detail
}  // namespace json
}  // namespace vimo
