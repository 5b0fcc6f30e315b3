#pragma once
// vimo/serialization/: the named-field serializer, its errors, the class registry.
// Registries of the classes that are serialized through a base-class
// pointer.
//
// In the source file of each registered class, at namespace scope:
//
//     static const vimo::serialization::TypeRegistration<Shape, Circle>
//         circle_registration("circle");
//
// Circle needs a public constructor Circle(vimo::serialization::SerializerIn&)
// that reads its fields. Build such source files so that the linker keeps
// them (vimo_registering_sources in CMake), since nothing refers to them.

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include "vimo/core/log.hh"
#include "vimo/serialization/errors.hh"

namespace vimo {
namespace serialization {

class SerializerIn;

/// ClassRegistry<Base> maps the names of the classes derived from Base to
/// their factories, and their run-time types to their names. Tables are
/// filled during static initialisation and only read afterwards; lookups may
/// run on any thread.
template <class Base>
class ClassRegistry {
 public:
  static constexpr const char* vimo_log_component = "vimo.serialization";

  using Factory = std::function<std::unique_ptr<Base>(SerializerIn&)>;
  using Factories = std::unordered_map<std::string, Factory>;
  using Names = std::unordered_map<const std::type_info*, std::string>;

  ClassRegistry() = delete;

  /// Class name to factory; created on first use.
  static Factories& factories() {
    static Factories table;
    return table;
  }

  /// Run-time type (by address of its type information) to class name.
  static Names& names() {
    static Names table;
    return table;
  }

  /// The name registered for exactly this run-time type. Throws Error (and
  /// warns) when the type is not registered.
  static std::string name_of(const std::type_info& type) {
    auto found = names().find(&type);
    if (found != names().end()) return found->second;
    std::string message = format_string("class %s (%s) is not registered as a %s", type_name(type),
                                        static_cast<const void*>(&type), type_name(typeid(Base)));
    VIMO_WARNING("%s", message);
    throw Error(message);
  }

  /// A new object of the class registered under `name`, which reads itself
  /// from `input`; the caller owns it. Throws Error for an unknown name.
  static std::unique_ptr<Base> create(const std::string& name, SerializerIn& input) {
    auto found = factories().find(name);
    if (found == factories().end())
      throw Error(
          format_string("no class \"%s\" is registered as a %s", name, type_name(typeid(Base))));
    return found->second(input);
  }
};

/// TypeRegistration<Base, T> registers class T, derived from Base, in the
/// registry of Base when it is constructed; under its demangled class name
/// when no name is given. A registration is never withdrawn.
template <class Base, class T>
class TypeRegistration {
 public:
  explicit TypeRegistration(const std::string& name = std::string()) {
    static_assert(std::is_base_of<Base, T>::value, "a registered class derives from its base");
    const std::type_info& type = typeid(T);
    // No log line here: registrations run during static initialisation, and
    // logging then would set the logger up before the program's entry could
    // choose its log file and filters.
    std::string key = name.empty() ? type_name(type) : name;
    ClassRegistry<Base>::factories()[key] = [](SerializerIn& input) -> std::unique_ptr<Base> {
      return std::unique_ptr<Base>(new T(input));
    };
    ClassRegistry<Base>::names()[&type] = key;
  }
};

}  // namespace serialization
}  // namespace vimo
