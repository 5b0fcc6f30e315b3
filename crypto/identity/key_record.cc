/*
 * Ties a public key to two texts through an authority's signature. The signing constructor makes
 * the signature and asserts it with verify(). Reading a record from its binary form does not check
 * the signature, so verify() has to be called before the record is relied on.
 */
#include "crypto/identity/key_record.hh"

#include <functional>
#include <iostream>

#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("crypto.KeyRecord");

namespace crypto {

namespace {
constexpr const char* indentation_unit = "  ";
constexpr const char* one_line_format = "(key record %s)";
}  // namespace

KeyRecord::KeyRecord() : signature_() {}

KeyRecord::KeyRecord(const std::string& first, const std::string& second, const PublicKey& key,
                     const Identity& authority)
    : first_(first), second_(second), public_key_(key) {
  // The objects and their order must match those in verify(). The authority needs a clear private
  // key, which private_key() asserts.
  signature_ = authority.private_key().sign_object(first_, public_key_);
  VIMO_ASSERT(!first_.empty());
  VIMO_ASSERT(!second_.empty());
  VIMO_ASSERT(verify(authority));
}

bool KeyRecord::verify(const Identity& authority) const {
  VIMO_LOG(2, "verifying %s", *this);
  // An unfilled record yields false without asking the authority's key.
  if (public_key_.empty() || signature_.empty()) return false;
  return authority.public_key().verify_object(signature_, first_, public_key_);
}

bool KeyRecord::operator==(const KeyRecord& other) const {
  if (this == &other) return true;
  return BytesView(raw_form(*this)) == BytesView(raw_form(other));
}

bool KeyRecord::operator<(const KeyRecord& other) const {
  if (this == &other) return false;
  if (first_ != other.first_) return first_ < other.first_;
  // The second text and the signature play no part, so two records differing only there are
  // unequal under == yet equivalent here, and a std::set keeps just one.
  return public_key_ < other.public_key_;
}

void KeyRecord::print(std::ostream& out) const {
  out << vimo::format_string(one_line_format, first_);
}

void KeyRecord::dump(std::int32_t indentation) const { dump(std::cout, indentation); }

void KeyRecord::dump(std::ostream& out, std::int32_t indentation) const {
  std::string pad(static_cast<std::size_t>(indentation > 0 ? indentation : 0), ' ');
  out << pad << "key record" << std::endl;
  out << pad << indentation_unit << "first: " << first_ << std::endl;
  out << pad << indentation_unit << "second: " << second_ << std::endl;
  out << pad << indentation_unit << "public key: ";
  if (public_key_.empty())
    out << "(none)";
  else
    out << public_key_;
  out << std::endl;
  out << pad << indentation_unit << "signature: " << signature_ << std::endl;
}

std::size_t KeyHash::operator()(const KeyRecord& record) const {
  auto combine = [](std::size_t seed, std::size_t value) {
    // The shifts of the seed make the order of the parts count. From seed 0 the result is value +
    // 0x9e3779b9, so a value of 1 gives 0x9e3779ba.
    return seed ^ (value + 0x9e3779b9 + (seed << 6) + (seed >> 2));
  };
  std::size_t a = std::hash<std::string>()(record.first());
  // An empty key contributes 0 and is not digested. Records that differ only in the second text or
  // the signature collide and are told apart by ==.
  std::size_t b = record.public_key().empty()
                      ? 0
                      : std::hash<std::string>()(
                            key_digest(record.public_key(), DigestAlgorithm::sha1).string());
  return combine(combine(0, a), b);
}

}  // namespace crypto

namespace vimo::serialization {

void BinaryForm<crypto::KeyRecord>::write(ObjectWriter& out, const crypto::KeyRecord& record) {
  out.write(record.first_);
  out.write(record.second_);
  out.write_object(record.public_key_);
  out.write_object(record.signature_);
}

void BinaryForm<crypto::KeyRecord>::read(ObjectReader& in, crypto::KeyRecord& record, VersionTag) {
  std::string first, second;
  in.read(first);
  in.read(second);
  crypto::PublicKey key;
  in.read_object(key);
  crypto::Bytes signature;
  in.read_object(signature);
  // Moved in after all reads succeed, so truncated input leaves the record as it was.
  record.first_ = std::move(first);
  record.second_ = std::move(second);
  record.public_key_ = std::move(key);
  record.signature_ = std::move(signature);
}

}  // namespace vimo::serialization
