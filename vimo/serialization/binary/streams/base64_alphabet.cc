/*
 * Translates between 6-bit values and base64 characters, encoding by index into the alphabet and
 * decoding through a 256-entry table built from it at compile time.
 */
#include "vimo/serialization/binary/streams/base64_alphabet.hh"

#include <array>

#include "vimo/serialization/binary/errors.hh"

namespace vimo {
namespace serialization {
namespace base64_alphabet {

namespace {

constexpr char characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Sextets end at 63, so this bit never occurs in a valid entry and one test tells them apart.
constexpr std::uint8_t invalid = 0x80;

constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = invalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(characters[i])] = i;
  table[static_cast<unsigned char>(padding)] = 0;
  return table;
}

constexpr std::array<std::uint8_t, 256> values = make_values();

}  // namespace

// The mask drops higher bits, so callers may pass a shifted value unmasked.
char encode(unsigned sextet) { return characters[sextet & 63]; }

std::uint8_t decode(unsigned char character) {
  std::uint8_t value = values[character];
  if (value & invalid) throw Base64CharacterError(character);
  return value;
}

}  // namespace base64_alphabet
}  // namespace serialization
}  // namespace vimo
