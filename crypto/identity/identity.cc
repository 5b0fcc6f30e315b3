/*
 * Holds a party's public key with up to two forms of its private key, one clear and one enciphered
 * under a password. encrypt_private_key() makes the second from the first and
 * decrypt_private_key() goes the other way; neither discards its source. A key pair identity has
 * to be enciphered before it is written and, after from_file(), opened before private_key() can be
 * used.
 */
#include "crypto/identity/identity.hh"

#include <sys/stat.h>
#include <fstream>
#include <iostream>
#include <iterator>

#include "crypto/ciphers/secret_key.hh"
#include "crypto/error.hh"
#include "crypto/identity/authority_key.hh"
#include "crypto/limits.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/serialization/binary/streams/holders.hh"

VIMO_LOG_COMPONENT("crypto.Identity");

namespace crypto {

namespace {
constexpr const char* indentation_unit = "  ";
}

// Serves both enciphering and opening, so a change of algorithm or digest here would stop keys
// already stored from opening.
SecretKey password_key(const std::string& password) {
  return SecretKey(CipherAlgorithm::aes_256_cbc, password, DigestAlgorithm::sha256);
}

Bytes read_stored_file(const std::string& path) {
  VIMO_LOG(3, "reading %s", path);
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) throw Error(vimo::format_string("no file at %s", path));
  std::ifstream in(path, std::ios::binary);
  if (!in.good()) throw Error(vimo::format_string("cannot open %s", path));
  if (static_cast<std::uint64_t>(status.st_size) > limits::stored_file_max)
    throw FormatError(vimo::format_string("%s is too large for a key file", path));
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Error(vimo::format_string("cannot read %s", path));
  return Bytes(contents);
}

Identity::Identity() : Identity(builtin()) {}

Identity::Identity(const KeyPair& pair)
    : kind_(kind_key_pair),
      public_key_(pair.public_key()),
      private_key_(std::make_unique<PrivateKey>(pair.private_key())) {}

Identity::Identity(const PublicKey& key) : kind_(kind_public_key), public_key_(key) {}

// Keeps the member defaults: kind 2, a default public key and no private key in either form.
Identity::Identity(Bytes::Blank) {}

Identity::Identity(const Identity& other)
    : kind_(other.kind_),
      public_key_(other.public_key_),
      private_key_(other.private_key_ ? std::make_unique<PrivateKey>(*other.private_key_)
                                      : nullptr),
      encrypted_private_key_(other.encrypted_private_key_
                                 ? std::make_unique<Bytes>(*other.encrypted_private_key_)
                                 : nullptr) {}

Identity::Identity(Identity&& other) noexcept = default;

Identity& Identity::operator=(const Identity& other) {
  // The temporary selects the move assignment, which avoids recursion, and a copy that throws
  // leaves this identity unchanged.
  if (this != &other) *this = Identity(other);
  return *this;
}

Identity& Identity::operator=(Identity&& other) noexcept = default;

Identity::~Identity() {
  private_key_.reset();
  encrypted_private_key_.reset();
}

Identity Identity::from_file(const std::string& path) {
  Bytes contents = read_stored_file(path);
  // Blank rather than default, since the default constructor would load the built-in authority for
  // nothing.
  Identity identity{Bytes::Blank{}};
  try {
    read_raw(contents, identity);
  } catch (const std::exception& e) {
    // Standard exceptions from the parser come out as FormatError with the path. Errors of
    // read_stored_file() arise outside the try and pass unchanged.
    throw FormatError(vimo::format_string("cannot read an identity from %s: %s", path, e.what()));
  }
  return identity;
}

Identity Identity::builtin() {
  // Parsed on the first call; if the lambda throws, the next call tries again. The lambda must not
  // use the default constructor, which would enter builtin() again during this initialisation.
  static const Identity authority = [] {
    const std::string text = builtin_authority_text;
    VIMO_ASSERT_MSG(!text.empty(), "the program was built without an authority key");
    PublicKey key;
    vimo::serialization::from_armoured(text, key);
    return Identity(key);
  }();
  return authority;
}

const PrivateKey& Identity::private_key() const {
  VIMO_ASSERT_MSG(private_key_, "the identity has no clear private key");
  return *private_key_;
}

const Bytes& Identity::encrypted_private_key() const {
  VIMO_ASSERT_MSG(encrypted_private_key_, "the identity has no encrypted private key");
  return *encrypted_private_key_;
}

void Identity::encrypt_private_key(const std::string& password) {
  VIMO_LOG(2, "enciphering the private key of an identity");
  VIMO_ASSERT(kind_ == kind_key_pair);
  // private_key() asserts that a clear key is present. The member is replaced only once
  // enciphering has succeeded, so a failure keeps the earlier enciphered key.
  auto sealed = std::make_unique<Bytes>(password_key(password).encrypt_object(private_key()));
  encrypted_private_key_ = std::move(sealed);
}

void Identity::decrypt_private_key(const std::string& password) {
  VIMO_LOG(2, "opening the private key of an identity");
  // The kind may come from a stored file: a mismatch is bad data.
  if (kind_ != kind_key_pair)
    throw Error(vimo::format_string("an identity of kind %s has no private key to open", kind_));
  // A kind 1 identity without an enciphered key passes the check above and stops at the assertion
  // in encrypted_private_key().
  auto opened = std::make_unique<PrivateKey>(
      password_key(password).decrypt_object<PrivateKey>(encrypted_private_key()));
  private_key_ = std::move(opened);
}

void Identity::dump(std::int32_t indentation) const { dump(std::cout, indentation); }

void Identity::dump(std::ostream& out, std::int32_t indentation) const {
  // A negative indentation counts as 0, since the cast would turn it into a huge length.
  std::string pad(static_cast<std::size_t>(indentation > 0 ? indentation : 0), ' ');
  out << pad << "identity" << std::endl;
  out << pad << indentation_unit << "kind: " << kind_ << std::endl;
  out << pad << indentation_unit << "public key: " << public_key_ << std::endl;
  if (private_key_) out << pad << indentation_unit << "private key: " << *private_key_ << std::endl;
  if (encrypted_private_key_)
    out << pad << indentation_unit << "encrypted private key: " << *encrypted_private_key_
        << std::endl;
}

}  // namespace crypto

namespace vimo::serialization {

void BinaryForm<crypto::Identity>::write(ObjectWriter& out, const crypto::Identity& identity) {
  out.write_checked(static_cast<std::uint32_t>(identity.kind_));
  out.write_object(identity.public_key_);
  out.write_owned(identity.encrypted_private_key_);
}

void BinaryForm<crypto::Identity>::read(ObjectReader& in, crypto::Identity& identity, VersionTag) {
  std::uint16_t kind = 0;
  in.read(kind);
  crypto::PublicKey key;
  in.read_object(key);
  std::unique_ptr<crypto::Bytes> sealed;
  in.read_owned(sealed);
  // Assigned after all reads have succeeded, so input that ends early leaves the identity
  // untouched. A clear private key is not part of this form and is not altered here.
  identity.kind_ = kind;
  identity.public_key_ = std::move(key);
  identity.encrypted_private_key_ = std::move(sealed);
}

}  // namespace vimo::serialization
