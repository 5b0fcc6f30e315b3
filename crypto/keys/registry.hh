#pragma once
// Registries through which a key handle read from bytes gets the
// implementation of its kind.

#include <map>
#include <memory>

#include "crypto/algorithms.hh"
#include "crypto/error.hh"
#include "crypto/raw_form.hh"
#include "vimo/core/format.hh"
#include "vimo/serialization/binary/streams/serializable.hh"

namespace crypto {

/// ImplementationFactory makes empty implementation objects of one kind.
template <class Impl>
class ImplementationFactory {
 public:
  explicit ImplementationFactory(int kind) : kind_(kind) {}
  virtual ~ImplementationFactory() = default;
  /// A new, empty implementation; the caller owns it.
  virtual std::unique_ptr<Impl> make() const = 0;
  int kind() const { return kind_; }

 private:
  int kind_;
};

/// ImplementationRegistry maps a kind number (a KeyAlgorithm value) to the
/// factory of its implementation. Filled during static initialisation,
/// read-only afterwards.
template <class Impl>
class ImplementationRegistry {
 public:
  /// Enters `Concrete` under `kind`; a kind entered twice raises crypto::Error.
  template <class Concrete>
  void add(int kind) {
    struct Factory : ImplementationFactory<Impl> {
      using ImplementationFactory<Impl>::ImplementationFactory;
      std::unique_ptr<Impl> make() const override { return std::make_unique<Concrete>(); }
    };
    if (factories_.count(kind))
      throw Error(vimo::format_string("key kind %s is registered twice", kind));
    factories_.emplace(kind, std::make_unique<Factory>(kind));
  }

  /// A new implementation of `kind`; a kind nobody registered (it comes from
  /// stored or received bytes) raises FormatError carrying the number.
  std::unique_ptr<Impl> make(int kind) const {
    auto found = factories_.find(kind);
    if (found == factories_.end())
      throw FormatError(vimo::format_string("unknown key kind %s", kind));
    return found->second->make();
  }

 private:
  std::map<int, std::unique_ptr<ImplementationFactory<Impl>>> factories_;
};

/// The registry of the implementations of `Impl` (the interface of private
/// or of public keys); each implementation enters itself through a
/// KindRegistration.
template <class Impl>
ImplementationRegistry<Impl>& key_implementations() {
  static ImplementationRegistry<Impl> registry;
  return registry;
}

/// KindRegistration<Impl, Concrete>, a static object of the implementation's
/// own source, enters Concrete into the registry of Impl under `kind`. No
/// log line here: registrations run during static initialisation, before
/// the program's entry has chosen its log file and filters.
template <class Impl, class Concrete>
struct KindRegistration {
  explicit KindRegistration(KeyAlgorithm kind) {
    key_implementations<Impl>().template add<Concrete>(static_cast<int>(kind));
  }
};

/// A key handle's body: the implementation's kind (16 bits), then the
/// implementation through its interface of the writer's encoding.
template <class Impl>
void write_implementation(vimo::serialization::ObjectWriter& out, const Impl& implementation) {
  out.write_checked(static_cast<std::uint32_t>(implementation.algorithm()));
  vimo::serialization::write_virtual(out, implementation);
}

/// Reads a key handle's body: a new implementation of the kind read.
template <class Impl>
std::unique_ptr<Impl> read_implementation(vimo::serialization::ObjectReader& in,
                                          const ImplementationRegistry<Impl>& registry) {
  std::uint16_t kind = 0;
  in.read(kind);
  std::unique_ptr<Impl> implementation = registry.make(kind);
  vimo::serialization::read_virtual(in, *implementation);
  return implementation;
}

}  // namespace crypto
