#pragma once
// vimo/serialization/binary/streams/: raw and base64-armoured object streams.
// The alphabet shared by the base64 writer and reader of object streams:
// RFC 4648's, with "=" as padding.
#include <cstdint>

namespace vimo {
namespace serialization {
namespace base64_alphabet {

constexpr char padding = '=';

/// The character of a 6-bit value.
char encode(unsigned sextet);

/// The 6-bit value of a character; "=" gives 0 wherever it stands. Raises
/// Base64CharacterError for a character outside the alphabet.
std::uint8_t decode(unsigned char character);

}  // namespace base64_alphabet
}  // namespace serialization
}  // namespace vimo
