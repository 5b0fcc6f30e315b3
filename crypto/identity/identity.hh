#pragma once
// crypto/identity/: key pairs, PEM text, identities, key records, the user's and authority's keys.
// Identities: a party's public key, with its private key in the clear and/or
// enciphered under a password.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "crypto/ciphers/secret_key.hh"
#include "crypto/identity/key_pair.hh"

namespace crypto {

/// Identity names a party by its key: kind 1 is made from a key pair (it can
/// sign), kind 2 from a public key alone. Its stored form carries only the
/// password-enciphered private key; the clear one lives in memory only.
///
///     crypto::Identity authority = crypto::Identity::builtin();
class Identity : public vimo::serialization::BinarySerializableAdapter<Identity> {
 public:
  static constexpr std::int32_t kind_key_pair = 1;
  static constexpr std::int32_t kind_public_key = 2;

  /// The built-in authority.
  Identity();
  explicit Identity(const KeyPair& pair);
  explicit Identity(const PublicKey& key);
  explicit Identity(Bytes::Blank);
  Identity(const Identity& other);
  Identity(Identity&& other) noexcept;
  Identity& operator=(const Identity& other);
  Identity& operator=(Identity&& other) noexcept;
  virtual ~Identity();

  /// Reads the raw form from a file; no file there raises crypto::Error
  /// naming the path, bad contents FormatError.
  static Identity from_file(const std::string& path);
  /// A copy of the built-in authority (the build setting's public key).
  static Identity builtin();

  std::int32_t kind() const { return kind_; }
  const PublicKey& public_key() const { return public_key_; }
  bool has_private_key() const { return private_key_ != nullptr; }
  const PrivateKey& private_key() const;
  bool has_encrypted_private_key() const { return encrypted_private_key_ != nullptr; }
  const Bytes& encrypted_private_key() const;

  /// Enciphers the clear private key under `password` (AES-256-CBC, SHA-256,
  /// salted format) and keeps the result.
  void encrypt_private_key(const std::string& password);
  /// Opens the enciphered private key. A wrong password raises and leaves the
  /// identity as it was: a clear key held before is kept.
  void decrypt_private_key(const std::string& password);

  /// Multi-line description on standard output.
  virtual void dump(std::int32_t indentation) const;
  void dump(std::ostream& out, std::int32_t indentation) const;

  friend struct vimo::serialization::BinaryForm<Identity>;

 private:
  std::int32_t kind_ = kind_public_key;
  PublicKey public_key_;
  std::unique_ptr<PrivateKey> private_key_;
  std::unique_ptr<Bytes> encrypted_private_key_;
};

/// The password key of every stored key: AES-256-CBC with SHA-256.
SecretKey password_key(const std::string& password);

/// Reads one object's raw form from a file (at most limits::stored_file_max
/// bytes); errors name the path.
Bytes read_stored_file(const std::string& path);

}  // namespace crypto

/// Tag 0, the kind (16 bits), the public key, the encrypted private key
/// (required: an identity without one cannot be stored).
template <>
struct vimo::serialization::BinaryForm<crypto::Identity> {
  static constexpr TagRule tag_rule = TagRule::fixed;
  static void write(ObjectWriter& out, const crypto::Identity& identity);
  static void read(ObjectReader& in, crypto::Identity& identity, VersionTag tag);
};
