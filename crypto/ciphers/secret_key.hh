#pragma once
// Password-based encryption in OpenSSL's salted format.

#include <exception>
#include <string>
#include <utility>

#include <openssl/evp.h>

#include "crypto/algorithms.hh"
#include "crypto/bytes.hh"
#include "crypto/raw_form.hh"
#include "vimo/core/log.hh"
#include "vimo/core/printable.hh"
#include "vimo/serialization/binary/streams/serializable.hh"

namespace crypto {

/// Raises Error for decrypted bytes that hold no object of the expected type.
[[noreturn]] void raise_unreadable_plaintext(const std::exception& cause);

/// SecretKey is a password with the choice of a cipher and a digest; it
/// encrypts byte strings and objects in the layout of `openssl enc` with a
/// salt ("Salted__", 8 salt bytes, CBC ciphertext; key and IV from
/// EVP_BytesToKey, one iteration). The format has no integrity check: a
/// wrong password usually fails the padding check, rarely yields garbage.
///
///     crypto::SecretKey key(crypto::CipherAlgorithm::aes_256_cbc, password,
///                           crypto::DigestAlgorithm::sha256);
///     crypto::Bytes sealed = key.encrypt(std::string("text"));
class SecretKey : public vimo::Printable,
                  public vimo::serialization::SerializableAdapter<SecretKey> {
 public:
  static constexpr const char* vimo_log_component = "crypto.SecretKey";

  SecretKey();
  SecretKey(CipherAlgorithm cipher, const std::string& password, DigestAlgorithm digest);
  SecretKey(CipherAlgorithm cipher, Bytes&& password, DigestAlgorithm digest);
  explicit SecretKey(Bytes::Blank);
  SecretKey(const SecretKey& other);
  SecretKey(SecretKey&& other) noexcept;
  SecretKey& operator=(const SecretKey& other);
  SecretKey& operator=(SecretKey&& other) noexcept;
  /// Wipes the password.
  ~SecretKey() override;

  /// A key with `bits` / 8 random password bytes.
  static SecretKey generate(CipherAlgorithm cipher, int bits, DigestAlgorithm digest);
  /// A key whose password is `bits` / 8 random bytes followed by the
  /// SHA-256 digest of `label` and those bytes: a key that says what it was
  /// made for to whoever opens it (tagged), and that loses the saying with
  /// any change of its bytes, since the digest covers them.
  static SecretKey generate_tagged(CipherAlgorithm cipher, int bits, DigestAlgorithm digest,
                                   const std::string& label);
  /// Whether the password is one generate_tagged made with `label`.
  bool tagged(const std::string& label) const;

  std::size_t size() const { return password_.size(); }
  std::size_t bits() const { return password_.size() * 8; }
  CipherAlgorithm cipher() const { return cipher_; }
  DigestAlgorithm digest() const { return digest_; }

  bool operator==(const SecretKey& other) const;
  bool operator!=(const SecretKey& other) const { return !(*this == other); }

  /// The cipher and the password length; never the password.
  void print(std::ostream& out) const override;

  Bytes encrypt(const BytesView& data) const;
  /// Raises crypto::Error for data not in the salted format and (usually)
  /// for a wrong password.
  Bytes decrypt(const Bytes& data) const;

  /// The object's raw form, encrypted.
  template <class T>
  Bytes encrypt_object(const T& object) const {
    VIMO_LOG(3, "encrypting an object");
    Bytes plain = raw_form(object);
    Bytes sealed = encrypt(plain);
    plain.wipe();
    return sealed;
  }

  /// One object of type T read from the decrypted raw form; bytes after it
  /// are ignored. Plaintext that does not read as T raises Error like a
  /// failed padding check: a wrong password passes that check about once in
  /// 256 tries and yields garbage.
  template <class T>
  T decrypt_object(const Bytes& data) const {
    VIMO_LOG(3, "decrypting an object");
    Bytes plain = decrypt(data);
    try {
      return read_plaintext_object<T>(std::move(plain));
    } catch (const vimo::serialization::Error& error) {
      raise_unreadable_plaintext(error);
    }
  }

  friend struct vimo::serialization::BinaryForm<SecretKey>;
  /// Derives its own key from the password.
  friend class BlockKey;

 private:
  CipherAlgorithm cipher_ = CipherAlgorithm::des_cbc;
  Bytes password_;
  DigestAlgorithm digest_ = DigestAlgorithm::md5;
};

/// The cores of SecretKey::encrypt and SecretKey::decrypt.
Bytes encrypt_with_secret(const BytesView& data, const Bytes& password, const EVP_CIPHER* cipher,
                          const EVP_MD* md);
Bytes decrypt_with_secret(const Bytes& data, const Bytes& password, const EVP_CIPHER* cipher,
                          const EVP_MD* md);

}  // namespace crypto

/// Tag 0, the cipher (16 bits), the password as a buffer, the digest (16 bits).
template <>
struct vimo::serialization::BinaryForm<crypto::SecretKey> {
  static constexpr TagRule tag_rule = TagRule::fixed;
  static void write(ObjectWriter& out, const crypto::SecretKey& key);
  static void read(ObjectReader& in, crypto::SecretKey& key, VersionTag tag);
};
