#pragma once
// crypto/keys/: key handles, their kinds' registry, RSA (rsa/, namespace crypto::rsa).
// What private and public key handles share: one owned implementation of the
// key's kind, copied by cloning, compared and printed through it, and its
// binary form (the kind, then the implementation's own form).

#include <memory>
#include <ostream>

#include "crypto/algorithms.hh"
#include "crypto/keys/registry.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/printable.hh"
#include "vimo/serialization/binary/streams/serializable.hh"
#include "vimo/serialization/serializer.hh"

namespace crypto {

/// KeyImplementation<Interface> is what every kind of key implements, for
/// the interface `Interface` of private or of public keys (which derives
/// from it and adds its operations).
template <class Interface>
class KeyImplementation : public vimo::Printable,
                          public vimo::serialization::NamedSerializable,
                          public virtual vimo::serialization::Serializable,
                          public virtual vimo::serialization::BinarySerializable {
 public:
  ~KeyImplementation() override = default;
  virtual bool equals(const Interface& other) const = 0;
  virtual bool less(const Interface& other) const = 0;
  /// A new, independent copy; the caller owns it.
  virtual std::unique_ptr<Interface> clone() const = 0;
  virtual int size() const = 0;
  virtual int bits() const = 0;
  virtual KeyAlgorithm algorithm() const = 0;
  /// The named-field form (the binary forms come through the encoding
  /// interfaces, whose implementations the concrete class supplies).
  void serialize(vimo::serialization::Serializer& serializer) override = 0;
};

template <class Handle>
struct KeyHandleForm;

/// KeyHandle<Impl> owns one implementation of a key. `Impl::handle_name`
/// names the handle in the failure of an empty one's use.
template <class Impl>
class KeyHandle : public vimo::Printable {
 public:
  KeyAlgorithm algorithm() const { return implementation()->algorithm(); }
  int size() const { return implementation()->size(); }
  int bits() const { return implementation()->bits(); }
  bool empty() const { return !implementation_; }
  const Impl* implementation() const {
    VIMO_ASSERT_MSG(implementation_, "the %s has no implementation", Impl::handle_name);
    return implementation_.get();
  }

  void print(std::ostream& out) const override { implementation()->print(out); }

 protected:
  KeyHandle() = default;
  explicit KeyHandle(std::unique_ptr<Impl> implementation)
      : implementation_(std::move(implementation)) {}
  KeyHandle(const KeyHandle& other)
      : implementation_(other.implementation_ ? other.implementation_->clone() : nullptr) {}
  KeyHandle(KeyHandle&& other) noexcept = default;
  KeyHandle& operator=(const KeyHandle& other) {
    if (this != &other)
      implementation_ = other.implementation_ ? other.implementation_->clone() : nullptr;
    return *this;
  }
  KeyHandle& operator=(KeyHandle&& other) noexcept = default;
  ~KeyHandle() override = default;

  bool same_key(const KeyHandle& other) const {
    if (this == &other) return true;
    return implementation()->equals(*other.implementation());
  }
  bool orders_before(const KeyHandle& other) const {
    if (this == &other) return false;
    return implementation()->less(*other.implementation());
  }

  std::unique_ptr<Impl>& owned_implementation() { return implementation_; }

 private:
  template <class Handle>
  friend struct KeyHandleForm;

  std::unique_ptr<Impl> implementation_;
};

/// The binary form of a key handle: tag 0, the implementation's kind (16
/// bits), then the implementation's own form, written and read through its
/// interface of the encoding in use. A kind nobody registered raises
/// FormatError.
template <class Handle>
struct KeyHandleForm {
  using Impl = typename Handle::Impl;
  static constexpr vimo::serialization::TagRule tag_rule = vimo::serialization::TagRule::fixed;
  static void write(vimo::serialization::ObjectWriter& out, const Handle& key) {
    write_implementation(out, *key.implementation());
  }
  static void read(vimo::serialization::ObjectReader& in, Handle& key,
                   vimo::serialization::VersionTag) {
    key.implementation_ = read_implementation(in, key_implementations<Impl>());
  }
};

}  // namespace crypto
