#pragma once
// Hexadecimal text of byte strings: two lowercase digits per byte, high half
// first, no prefix or separator.

#include <string>

#include "vimo/bytes/buffer.hh"
#include "vimo/core/exception.hh"

namespace vimo {
namespace hex {

/// DecodeError is the error raised for text that is not lowercase
/// hexadecimal of even length; such text may come from a server or a peer.
class DecodeError : public Error {
 public:
  using Error::Error;
};

std::string encode(ReadOnlyWeakBuffer bytes);
/// Appends the text of the bytes to out.
void encode(ReadOnlyWeakBuffer bytes, std::string& out);
/// Throws DecodeError for odd-length text or a character other than 0-9 and
/// a-f; out is then left as it was.
Buffer decode(const std::string& text);
void decode(const std::string& text, Buffer& out);

}  // namespace hex
}  // namespace vimo
