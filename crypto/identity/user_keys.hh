#pragma once
// The user's key pair as the service keeps it: enciphered under the user's
// password and signed by the authority.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "crypto/identity/identity.hh"

namespace crypto {

/// UserKeys holds the user's key pair enciphered under the password, two
/// texts and the authority's signature over (first, second, enciphered
/// pair). The clear pair, once opened, lives in memory only: the stored form
/// never carries it, and a stored form that still has a clear slot is read
/// with the slot discarded.
///
///     crypto::UserKeys keys = crypto::UserKeys::from_bytes(login_record);
///     keys.verify(authority);
///     keys.decrypt_key_pair(password);
///     const crypto::KeyPair& pair = keys.key_pair();
class UserKeys : public vimo::serialization::SerializableAdapter<UserKeys>,
                 public vimo::serialization::BinarySerializableAdapter<UserKeys> {
 public:
  UserKeys();
  explicit UserKeys(Bytes::Blank) : UserKeys() {}
  UserKeys(const UserKeys& other);
  UserKeys(UserKeys&& other) noexcept;
  UserKeys& operator=(const UserKeys& other);
  UserKeys& operator=(UserKeys&& other) noexcept;
  virtual ~UserKeys();

  static UserKeys from_file(const std::string& path);

  /// Sets both texts and a copy of the clear pair.
  void set(const std::string& first, const std::string& second, const KeyPair& pair);
  void clear_encrypted_key_pair();
  /// Enciphers the clear pair under `password`.
  void encrypt_key_pair(const std::string& password);
  /// Opens the enciphered pair. Without one, or with a wrong password, it
  /// raises and leaves the object as it was.
  void decrypt_key_pair(const std::string& password);
  /// Signs (first, second, enciphered pair) with the authority's private key.
  void sign(const Identity& authority);
  /// Raises crypto::Error when the authority's signature does not check.
  void verify(const Identity& authority) const;

  const std::string& first() const { return first_; }
  const std::string& second() const { return second_; }
  bool has_key_pair() const { return key_pair_ != nullptr; }
  const KeyPair& key_pair() const;
  bool has_encrypted_key_pair() const { return encrypted_key_pair_ != nullptr; }
  const Bytes& encrypted_key_pair() const;
  bool has_signature() const { return signature_ != nullptr; }
  const Bytes& signature() const;

  virtual void dump(std::int32_t indentation) const;
  void dump(std::ostream& out, std::int32_t indentation) const;

  friend struct vimo::serialization::BinaryForm<UserKeys>;

 private:
  std::string first_;
  std::string second_;
  std::unique_ptr<KeyPair> key_pair_;
  std::unique_ptr<Bytes> signature_;
  std::unique_ptr<Bytes> encrypted_key_pair_;
};

/// The version of the user-keys form this program writes.
extern const std::uint16_t written_version;

}  // namespace crypto

/// Version 1 (written): presence flag and the enciphered pair, the two
/// texts, the signature. Version 0 (read only) also held the clear pair
/// after the enciphered one; it is read past and dropped.
template <>
struct vimo::serialization::BinaryForm<crypto::UserKeys> {
  static constexpr TagRule tag_rule = TagRule::own;
  static VersionTag tag(const crypto::UserKeys&);
  static void write(ObjectWriter& out, const crypto::UserKeys& keys);
  static void read(ObjectReader& in, crypto::UserKeys& keys, VersionTag tag);
};
