#include "crypto/identity/user_keys.hh"

#include <iostream>

#include "crypto/ciphers/secret_key.hh"
#include "crypto/error.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("crypto.UserKeys");

namespace crypto {

namespace {
constexpr const char* indentation_unit = "  ";
constexpr const char* text_nothing_to_open = "the user keys hold no encrypted key pair to open";
constexpr const char* text_nothing_to_sign = "the user keys hold no encrypted key pair to sign";
constexpr const char* text_nothing_to_verify = "the user keys hold no encrypted key pair to verify";
constexpr const char* text_bad_signature = "the signature of the user keys is not valid";
}  // namespace

// Version 0 stored the clear pair after the enciphered one; version 1 does not.
const std::uint16_t written_version = 1;

UserKeys::UserKeys() = default;

UserKeys::UserKeys(const UserKeys& other) : first_(other.first_), second_(other.second_) {
  if (other.key_pair_) key_pair_ = std::make_unique<KeyPair>(*other.key_pair_);
  if (other.signature_) signature_ = std::make_unique<Bytes>(*other.signature_);
  if (other.encrypted_key_pair_)
    encrypted_key_pair_ = std::make_unique<Bytes>(*other.encrypted_key_pair_);
}

UserKeys::UserKeys(UserKeys&& other) noexcept = default;

UserKeys& UserKeys::operator=(const UserKeys& other) {
  if (this != &other) *this = UserKeys(other);
  return *this;
}

UserKeys& UserKeys::operator=(UserKeys&& other) noexcept = default;

UserKeys::~UserKeys() {
  signature_.reset();
  key_pair_.reset();
  encrypted_key_pair_.reset();
}

UserKeys UserKeys::from_file(const std::string& path) {
  Bytes contents = read_stored_file(path);
  UserKeys keys;
  try {
    read_raw(contents, keys);
  } catch (const std::exception& e) {
    throw FormatError(vimo::format_string("cannot read user keys from %s: %s", path, e.what()));
  }
  return keys;
}

void UserKeys::set(const std::string& first, const std::string& second, const KeyPair& pair) {
  auto copy = std::make_unique<KeyPair>(pair);
  first_ = first;
  second_ = second;
  key_pair_ = std::move(copy);
}

void UserKeys::clear_encrypted_key_pair() { encrypted_key_pair_.reset(); }

void UserKeys::encrypt_key_pair(const std::string& password) {
  VIMO_LOG(2, "enciphering the user's key pair");
  VIMO_ASSERT_MSG(key_pair_, "the user keys hold no clear key pair");
  auto sealed = std::make_unique<Bytes>(password_key(password).encrypt_object(*key_pair_));
  encrypted_key_pair_ = std::move(sealed);
}

void UserKeys::decrypt_key_pair(const std::string& password) {
  VIMO_LOG(2, "opening the user's key pair");
  if (!encrypted_key_pair_) throw Error(text_nothing_to_open);
  // Open into a temporary: a wrong password must not cost a pair held already.
  auto opened = std::make_unique<KeyPair>(
      password_key(password).decrypt_object<KeyPair>(*encrypted_key_pair_));
  key_pair_ = std::move(opened);
}

void UserKeys::sign(const Identity& authority) {
  if (!encrypted_key_pair_) throw Error(text_nothing_to_sign);
  auto signature = std::make_unique<Bytes>(
      authority.private_key().sign_object(first_, second_, *encrypted_key_pair_));
  signature_ = std::move(signature);
}

void UserKeys::verify(const Identity& authority) const {
  if (!encrypted_key_pair_) throw Error(text_nothing_to_verify);
  VIMO_ASSERT_MSG(signature_, "the user keys are not signed");
  if (!authority.public_key().verify_object(*signature_, first_, second_, *encrypted_key_pair_))
    throw Error(text_bad_signature);
}

const KeyPair& UserKeys::key_pair() const {
  VIMO_ASSERT_MSG(key_pair_, "the user keys hold no clear key pair");
  return *key_pair_;
}

const Bytes& UserKeys::encrypted_key_pair() const {
  VIMO_ASSERT_MSG(encrypted_key_pair_, "the user keys hold no encrypted key pair");
  return *encrypted_key_pair_;
}

const Bytes& UserKeys::signature() const {
  VIMO_ASSERT_MSG(signature_, "the user keys are not signed");
  return *signature_;
}

void UserKeys::dump(std::int32_t indentation) const { dump(std::cout, indentation); }

void UserKeys::dump(std::ostream& out, std::int32_t indentation) const {
  std::string pad(static_cast<std::size_t>(indentation > 0 ? indentation : 0), ' ');
  out << pad << "user keys" << std::endl;
  out << pad << indentation_unit << "first: " << first_ << std::endl;
  out << pad << indentation_unit << "second: " << second_ << std::endl;
  if (key_pair_) out << pad << indentation_unit << "key pair: " << *key_pair_ << std::endl;
  if (signature_) out << pad << indentation_unit << "signature: " << *signature_ << std::endl;
  if (encrypted_key_pair_)
    out << pad << indentation_unit << "encrypted key pair: " << *encrypted_key_pair_ << std::endl;
}

}  // namespace crypto

namespace vimo::serialization {

VersionTag BinaryForm<crypto::UserKeys>::tag(const crypto::UserKeys&) {
  return VersionTag{crypto::written_version};
}

void BinaryForm<crypto::UserKeys>::write(ObjectWriter& out, const crypto::UserKeys& keys) {
  out.write_optional(keys.encrypted_key_pair_);
  out.write(keys.first_);
  out.write(keys.second_);
  out.write_owned(keys.signature_);
}

void BinaryForm<crypto::UserKeys>::read(ObjectReader& in, crypto::UserKeys& keys, VersionTag tag) {
  if (tag.value > crypto::written_version) throw VersionError("crypto::UserKeys", tag.value);
  std::unique_ptr<crypto::Bytes> sealed;
  in.read_optional(sealed);
  if (sealed && tag.value == 0) {
    // The older form stored the clear pair too; it is read past and dropped.
    crypto::KeyPair dropped;
    in.read_object(dropped);
  }
  std::string first, second;
  in.read(first);
  in.read(second);
  std::unique_ptr<crypto::Bytes> signature;
  in.read_owned(signature);
  keys.encrypted_key_pair_ = std::move(sealed);
  keys.first_ = std::move(first);
  keys.second_ = std::move(second);
  keys.signature_ = std::move(signature);
}

}  // namespace vimo::serialization
