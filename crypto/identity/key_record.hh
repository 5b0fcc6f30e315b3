#pragma once
// Key records: a public key bound to two texts and certified by an authority.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "crypto/identity/identity.hh"

namespace crypto {

/// KeyRecord is what a party presents to its peers: its public key and two
/// texts, with the authority's signature over the first text and the key
/// (the second text is carried, not covered).
///
///     crypto::KeyRecord record(name, device, pair.public_key(), authority);
///     if (!peer_record.verify(authority)) reject();
class KeyRecord : public vimo::Printable,
                  public vimo::serialization::SerializableAdapter<KeyRecord>,
                  public vimo::serialization::BinarySerializableAdapter<KeyRecord> {
 public:
  KeyRecord();
  explicit KeyRecord(Bytes::Blank) : KeyRecord() {}
  /// Signs the record with the authority's clear private key.
  KeyRecord(const std::string& first, const std::string& second, const PublicKey& key,
            const Identity& authority);

  const std::string& first() const { return first_; }
  const std::string& second() const { return second_; }
  const PublicKey& public_key() const { return public_key_; }
  const Bytes& signature() const { return signature_; }

  /// Whether the authority signed this record; a bad signature is false.
  bool verify(const Identity& authority) const;

  /// Equal raw forms (all four members).
  bool operator==(const KeyRecord& other) const;
  bool operator!=(const KeyRecord& other) const { return !(*this == other); }
  /// First text, then the public key.
  bool operator<(const KeyRecord& other) const;

  void print(std::ostream& out) const override;
  void dump(std::int32_t indentation) const;
  void dump(std::ostream& out, std::int32_t indentation) const;

  friend struct vimo::serialization::BinaryForm<KeyRecord>;

 private:
  std::string first_;
  std::string second_;
  PublicKey public_key_;
  Bytes signature_;
};

/// KeyHash hashes key records by their first text and the SHA-1 digest of
/// their key's raw form, consistent with KeyRecord::operator==.
struct KeyHash {
  std::size_t operator()(const KeyRecord& record) const;
};

}  // namespace crypto

/// Tag 0, the two texts, the public key, the signature.
template <>
struct vimo::serialization::BinaryForm<crypto::KeyRecord> {
  static constexpr TagRule tag_rule = TagRule::fixed;
  static void write(ObjectWriter& out, const crypto::KeyRecord& record);
  static void read(ObjectReader& in, crypto::KeyRecord& record, VersionTag tag);
};
