#pragma once
// Named limits of the cryptography, kept together.

#include <cstddef>
#include <cstdint>

namespace crypto::limits {

/// Bytes that open the salted password format: the magic text and the salt.
constexpr std::size_t salted_magic_size = 8;
constexpr std::size_t salt_size = 8;
constexpr std::size_t salted_header_size = salted_magic_size + salt_size;

/// Room for a derived cipher key and IV; no selectable cipher needs more.
constexpr std::size_t derived_key_room = 64;
constexpr std::size_t derived_iv_room = 16;

/// Most random bytes drawn in one call of the generator, whose count is an
/// int: larger requests are filled chunk by chunk.
constexpr std::size_t random_chunk = 1 << 20;

/// Bytes drawn from the operating system to seed OpenSSL's generator.
constexpr std::size_t seed_size = 256;

/// A one-time envelope password never exceeds 64 bytes.
constexpr int envelope_password_bits_cap = 512;

/// Largest byte string a crypto::Bytes holds (its sizes are 32-bit).
constexpr std::uint64_t bytes_max = 0xffffffffu;

/// RSA moduli read from outside data are refused above this size, so that a
/// peer cannot make us spend minutes on one operation.
constexpr int rsa_modulus_bits_max = 16384;
/// Smaller moduli cannot carry a key envelope (and are no protection).
constexpr int rsa_modulus_bits_min = 512;

/// Key generation accepts sizes in this range.
constexpr int rsa_generate_bits_min = 512;
constexpr int rsa_generate_bits_max = 16384;

/// PEM texts of keys are refused above this size.
constexpr std::size_t pem_text_max = 1 << 20;

/// Renders of OpenSSL error codes fit this buffer.
constexpr std::size_t error_text_room = 256;

/// Big numbers print whole up to this many characters, else abbreviated.
constexpr std::size_t bignum_print_whole_max = 49;
constexpr std::size_t bignum_print_edge = 25;

/// How many bytes a printed byte string shows before it abbreviates.
constexpr std::size_t bytes_print_max = 32;

}  // namespace crypto::limits

namespace crypto::limits {
/// Identity and key files are small; anything larger is not one.
constexpr std::size_t stored_file_max = 1u << 20;
}  // namespace crypto::limits
