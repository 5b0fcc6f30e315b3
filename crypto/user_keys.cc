/*
 * Holds a user's two names with a key pair that can be present in clear, enciphered under a
 * password, or both, and a signature by an authority. The usual path is set, encrypt_key_pair,
 * sign, then storing; a reader calls from_file, verify, and decrypt_key_pair before using the
 * clear pair. The signature covers the names and the enciphered bytes, so changing either calls
 * for signing again. Clear pair, enciphered pair and signature are separate owned pointers, null
 * when absent, and the accessors assert that theirs is set.
 */
#include "crypto/user_keys.hh"

#include <iostream>

#include "crypto/error.hh"
#include "crypto/secret_key.hh"
#include "vimo/assert.hh"
#include "vimo/format.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("crypto.UserKeys");

namespace crypto {

namespace {
constexpr const char* indentation_unit = "  ";
constexpr const char* text_nothing_to_open = "the user keys hold no encrypted key pair to open";
constexpr const char* text_nothing_to_sign = "the user keys hold no encrypted key pair to sign";
constexpr const char* text_nothing_to_verify = "the user keys hold no encrypted key pair to verify";
constexpr const char* text_bad_signature = "the signature of the user keys is not valid";
constexpr const char* text_bad_version = "unsupported version %s of crypto::UserKeys";
// Version 0 stored the clear pair after the enciphered one; version 1 does not.
constexpr std::uint16_t written_version = 1;
}  // namespace

UserKeys::UserKeys() = default;

// Copies what the pointers hold, so the two objects share nothing; a part that is absent stays
// null in the copy.
UserKeys::UserKeys(const UserKeys& other) : first_(other.first_), second_(other.second_) {
  if (other.key_pair_) key_pair_ = std::make_unique<KeyPair>(*other.key_pair_);
  if (other.signature_) signature_ = std::make_unique<Bytes>(*other.signature_);
  if (other.encrypted_key_pair_) encrypted_key_pair_ = std::make_unique<Bytes>(*other.encrypted_key_pair_);
}

// Has to be spelled out, because a class that declares its own destructor gets no implicit move.
// The source is left with null pointers.
UserKeys::UserKeys(UserKeys&& other) noexcept = default;

UserKeys& UserKeys::operator=(const UserKeys& other) {
  // The copy is built completely before it is moved in, so a copy that throws leaves this object
  // as it was.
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
  // Reading the file stays outside the try, so its errors pass through unchanged; only failures to
  // parse the contents are turned into a FormatError that names the path.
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
  // Copying the pair first means that a failure there changes nothing. An enciphered pair or
  // signature from before is left in place, so call encrypt_key_pair and sign again after this.
  auto copy = std::make_unique<KeyPair>(pair);
  first_ = first;
  second_ = second;
  key_pair_ = std::move(copy);
}

void UserKeys::clear_encrypted_key_pair() { encrypted_key_pair_.reset(); }

void UserKeys::encrypt_key_pair(const std::string& password) {
  VIMO_LOG(2, "enciphering the user's key pair");
  VIMO_ASSERT_MSG(key_pair_, "the user keys hold no clear key pair");
  // The clear pair stays held afterwards. A signature made earlier covers the old enciphered bytes
  // and will not verify against the new ones.
  auto sealed = std::make_unique<Bytes>(password_key(password).encrypt_object(*key_pair_));
  encrypted_key_pair_ = std::move(sealed);
}

void UserKeys::decrypt_key_pair(const std::string& password) {
  VIMO_LOG(2, "opening the user's key pair");
  if (!encrypted_key_pair_) throw vimo::Exception(text_nothing_to_open);
  // Open into a temporary: a wrong password must not cost a pair held already.
  auto opened = std::make_unique<KeyPair>(password_key(password).decrypt_object<KeyPair>(*encrypted_key_pair_));
  key_pair_ = std::move(opened);
}

void UserKeys::sign(const Identity& authority) {
  if (!encrypted_key_pair_) throw vimo::Exception(text_nothing_to_sign);
  // Only the enciphered bytes are signed, so the authority needs neither the password nor the
  // clear pair. The order of the arguments must match the one in verify.
  auto signature = std::make_unique<Bytes>(authority.private_key().sign_object(first_, second_, *encrypted_key_pair_));
  signature_ = std::move(signature);
}

// Returns quietly only when the signature holds. A missing enciphered pair and a bad signature
// raise Exception, while a missing signature trips the assertion.
void UserKeys::verify(const Identity& authority) const {
  if (!encrypted_key_pair_) throw vimo::Exception(text_nothing_to_verify);
  VIMO_ASSERT_MSG(signature_, "the user keys are not signed");
  if (!authority.public_key().verify_object(*signature_, first_, second_, *encrypted_key_pair_))
    throw vimo::Exception(text_bad_signature);
}

const KeyPair& UserKeys::key_pair() const {
  VIMO_ASSERT_MSG(key_pair_, "the user keys hold no clear key pair");
  // The reference lasts only until set, decrypt_key_pair or an assignment replaces the pair.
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
  // A negative indentation counts as zero; cast directly to an unsigned size it would become an
  // enormous length.
  std::string pad(static_cast<std::size_t>(indentation > 0 ? indentation : 0), ' ');
  out << pad << "user keys" << std::endl;
  out << pad << indentation_unit << "first: " << first_ << std::endl;
  out << pad << indentation_unit << "second: " << second_ << std::endl;
  if (key_pair_) out << pad << indentation_unit << "key pair: " << *key_pair_ << std::endl;
  if (signature_) out << pad << indentation_unit << "signature: " << *signature_ << std::endl;
  if (encrypted_key_pair_) out << pad << indentation_unit << "encrypted key pair: " << *encrypted_key_pair_ << std::endl;
}

// The order of fields here is the stored format and must match read_form. The clear pair is left
// out, so keys read back need decrypt_key_pair before key_pair() can be used.
void write_form(RawWriter& writer, const UserKeys& keys) {
  writer.tag(written_version);
  writer.u8(keys.encrypted_key_pair_ ? 1 : 0);
  if (keys.encrypted_key_pair_) write_form(writer, *keys.encrypted_key_pair_);
  writer.text(keys.first_);
  writer.text(keys.second_);
  // By now the earlier fields are already in the writer, so a caller that catches this must
  // discard the partial output.
  if (!keys.signature_) throw std::runtime_error("user keys without a signature cannot be stored");
  write_form(writer, *keys.signature_);
}

// Everything is read into locals and moved into place at the end, so a form that breaks off midway
// leaves the target unchanged. A clear pair already held by the target is not touched.
void read_form(RawReader& reader, UserKeys& keys) {
  std::uint16_t version = reader.tag();
  // Versions 0 and 1 are accepted. Anything newer is refused before a field is read, since its
  // layout is unknown.
  if (version > written_version) throw FormatError(vimo::format_string(text_bad_version, version));
  std::unique_ptr<Bytes> sealed;
  if (reader.u8() != 0) {
    sealed = std::make_unique<Bytes>(Bytes::Blank{});
    read_form(reader, *sealed);
    // The clear pair exists only in version 0 and only after an enciphered one, so the check
    // belongs inside this branch. Skipping the read would leave the reader in the middle of the
    // pair, and the names would come out wrong.
    if (version == 0) {
      // The older form stored the clear pair too; it is read past and dropped.
      KeyPair dropped;
      read_form(reader, dropped);
    }
  }
  std::string first = reader.text();
  std::string second = reader.text();
  auto signature = std::make_unique<Bytes>(Bytes::Blank{});
  read_form(reader, *signature);
  // When the form had no enciphered pair this moves a null in, which clears one the target held
  // before.
  keys.encrypted_key_pair_ = std::move(sealed);
  keys.first_ = std::move(first);
  keys.second_ = std::move(second);
  keys.signature_ = std::move(signature);
}

}  // namespace crypto
