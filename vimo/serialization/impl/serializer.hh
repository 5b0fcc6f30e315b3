/*
 * Moves one named value into or out of a document, choosing the code for its C++ type at compile
 * time and the direction at run time through `out()`. A field is entered, its step runs, and a
 * FieldLeave guard leaves it again; records recurse by listing their fields to the same
 * serializer. Containers hand callbacks to `serialize_array`, optionals and owning pointers to
 * `serialize_option`. Class hierarchies add a class name, from which ClassRegistry builds the
 * object on reading. The `versioned` flag is shared state, switched off briefly while a version
 * field is handled.
 */
#pragma once
// Template bodies of the named-field serializer; included at the end of
// vimo/serialization/serializer.hh.

#include <iterator>
#include <type_traits>

#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"
#include "vimo/serialization/class_registry.hh"
#include "vimo/serialization/errors.hh"

namespace vimo {
namespace serialization {

namespace detail {

// The call is tested on a non-const lvalue, so a non-const member counts. A private one does not,
// and such a record ends at the static_assert of `_serialize_step`.
template <class T, class = void>
struct has_serialize_member : std::false_type {};
template <class T>
struct has_serialize_member<
    T, std::void_t<decltype(std::declval<T&>().serialize(std::declval<Serializer&>()))>>
    : std::true_type {};

template <class T, class = void>
struct has_enum_text : std::false_type {};
template <class T>
struct has_enum_text<T, std::void_t<decltype(EnumText<T>::to_text(std::declval<T>()))>>
    : std::true_type {};

// A pair counts as a container because it is stored as an array of two; `_serialize_container`
// sorts it out first with is_pair.
template <class T>
struct is_container : std::false_type {};
template <class T, class A>
struct is_container<std::vector<T, A>> : std::true_type {};
template <class T, class A>
struct is_container<std::list<T, A>> : std::true_type {};
template <class A, class B>
struct is_container<std::pair<A, B>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct is_container<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class K, class V, class C, class A>
struct is_container<std::map<K, V, C, A>> : std::true_type {};

template <class T>
struct is_pair : std::false_type {};
template <class A, class B>
struct is_pair<std::pair<A, B>> : std::true_type {};

template <class T>
struct is_map : std::false_type {};
template <class K, class V, class H, class E, class A>
struct is_map<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class K, class V, class C, class A>
struct is_map<std::map<K, V, C, A>> : std::true_type {};

// Matches exact types, without conversions: a float or a std::int16_t is not primitive here and
// fails to compile as a field.
template <class T>
struct is_primitive
    : std::integral_constant<
          bool, std::is_same<T, std::int64_t>::value || std::is_same<T, std::uint64_t>::value ||
                    std::is_same<T, std::int32_t>::value || std::is_same<T, std::uint32_t>::value ||
                    std::is_same<T, std::int8_t>::value || std::is_same<T, std::uint8_t>::value ||
                    std::is_same<T, double>::value || std::is_same<T, bool>::value ||
                    std::is_same<T, std::string>::value || std::is_same<T, Buffer>::value ||
                    std::is_same<T, boost::posix_time::ptime>::value> {};

template <class T, class = void>
struct has_type_key : std::false_type {};
template <class T>
struct has_type_key<T, std::void_t<decltype(T::serialization_type_key)>> : std::true_type {};

/// The key under which objects of the hierarchy of `Base` store their class
/// name.
template <class Base>
const std::string& type_key() {
  if constexpr (has_type_key<Base>::value) {
    // Built once per Base and kept until the program ends, so the returned reference stays valid.
    static const std::string key(Base::serialization_type_key);
    return key;
  } else {
    return default_type_key;
  }
}

/// Builds a T to read into: through its reading constructor when it has
/// one (the object then reads its own fields), else default-constructed.
template <class T>
constexpr bool reads_in_constructor = std::is_constructible<T, SerializerIn&>::value;

}  // namespace detail

namespace detail {
/// Reports an exception that escaped `leave`.
void leave_failed(const std::string& name) noexcept;
}  // namespace detail

/// FieldLeave closes the field that a successful `enter` opened when its
/// scope ends, also when the field's serialization raises. An exception
/// from `leave` itself is a failed clean-up, reported like one that
/// escapes a vimo::SafeFinally.
class FieldLeave {
 public:
  FieldLeave(Serializer& serializer, const std::string& name)
      : serializer_(serializer), name_(name) {}
  ~FieldLeave() {
    // A destructor is noexcept by default, so an exception escaping from here would end the
    // program.
    try {
      serializer_.leave(name_);
    } catch (...) {
      detail::leave_failed(name_);
    }
  }
  FieldLeave(const FieldLeave&) = delete;
  FieldLeave& operator=(const FieldLeave&) = delete;

 private:
  Serializer& serializer_;
  // Refers to the caller's string, which must outlive the guard; the guards here use the `name`
  // argument of the enclosing function.
  const std::string& name_;
};

template <class T, class Enable>
struct ClassHierarchy : std::is_base_of<PolymorphicSerializable, T> {};

template <class T>
void Serializer::serialize(const std::string& name, T& value) {
  VIMO_LOG_SCOPE(2, "%s: field %s", this, name);
  // The guard is made only after a successful `enter`, so a declined field is never left.
  if (!enter(name)) return;
  FieldLeave leaving(*this, name);
  _serialize_step(name, value);
}

// Expects the value to be current already. Optionals and owning pointers have no branch here: they
// work as named fields through their own `serialize` overloads, but not as elements of a
// container.
template <class T>
void Serializer::_serialize_step(const std::string& name, T& value) {
  if constexpr (detail::is_primitive<T>::value) {
    serialize_value(name, value);
  } else if constexpr (std::is_same<T, WeakBuffer>::value) {
    serialize_value(name, value);
  } else if constexpr (std::is_same<T, UUID>::value) {
    if (out()) {
      std::string text = value.to_string();
      serialize_value(name, text);
    } else {
      std::string text;
      serialize_value(name, text);
      // The value is assigned only once the text has been converted, so bad text leaves it as it
      // was; the cause travels along as the inner exception.
      try {
        value = T(text);
      } catch (const vimo::Error& error) {
        InvalidValueError wrapped(name, "not an identifier");
        wrapped.inner_exception(std::make_unique<vimo::Exception>(error));
        throw wrapped;
      }
    }
  } else if constexpr (std::is_same<T, bignum_st*>::value) {
    _serialize_bignum(name, value);
  } else if constexpr (std::is_enum<T>::value) {
    static_assert(detail::has_enum_text<T>::value,
                  "an enumeration field needs an EnumText specialisation");
    std::string text;
    if (out()) {
      text = EnumText<T>::to_text(value);
      serialize_value(name, text);
    } else {
      serialize_value(name, text);
      boost::optional<T> converted = EnumText<T>::from_text(text);
      if (!converted) throw InvalidValueError(name, "no value is named \"" + text + "\"");
      value = *converted;
    }
  } else if constexpr (detail::is_container<T>::value) {
    _serialize_container(name, value);
  } else if constexpr (detail::has_serialize_member<T>::value) {
    if constexpr (ClassHierarchy<T>::value)
      _serialize_typed_object(name, value);
    else
      _serialize_object(name, value);
  } else {
    // The condition depends on T, so the assertion fires only for a type that reaches this branch.
    static_assert(detail::has_serialize_member<T>::value,
                  "no named-field serialization for this type");
  }
}

template <class T>
void Serializer::_serialize_object(const std::string&, T& object) {
  // Each record that comes through here gets its own version field, nested ones included, because
  // the flag is true again at the end of this block, before the record's fields run. It is off
  // while the version itself is serialized, since a Version handled as a record would otherwise
  // come back here without end. On reading, the version lands in `scratch` and is dropped; the
  // member `version` keeps its value.
  if (versioned) {
    Version scratch = version;
    VIMO_LOG(2, "%s: version %s", this, scratch);
    versioned = false;
    SafeFinally restore([this] { versioned = true; });
    serialize(version_key, scratch);
  }
  object.serialize(*this);
}

// Does not call `enter`: the sequence is itself the value at the current position.
template <class T>
void Serializer::_serialize_anonymous(std::vector<T>& sequence) {
  _serialize_container(anonymous_name, sequence);
}

// Serves the writing side, where the `serialize_array` callback runs once and has to open each
// element. On reading, the element is already current and `_serialize_step` is enough.
template <class T>
void Serializer::_serialize_element(const std::string& name, T& element) {
  if (!enter(name)) return;
  FieldLeave leaving(*this, name);
  _serialize_step(name, element);
}

template <class A, class B>
void Serializer::_serialize_pair(const std::string& name, std::pair<A, B>& pair) {
  if (out()) {
    serialize_array(name, 2, [&] {
      // Map elements hold a constant key; writing only reads it.
      _serialize_element(name, const_cast<std::remove_const_t<A>&>(pair.first));
      _serialize_element(name, pair.second);
    });
  } else {
    // The callback runs once per element found, so `count` tells which half is current: 0 reads
    // `first`, 1 reads `second`, and a third element raises.
    int count = 0;
    serialize_array(name, -1, [&] {
      switch (count) {
        case 0:
          _serialize_step(name, const_cast<std::remove_const_t<A>&>(pair.first));
          break;
        case 1:
          _serialize_step(name, pair.second);
          break;
        default:
          throw Error("field \"" + name + "\": a pair has two elements");
      }
      ++count;
    });
  }
}

template <class C>
void Serializer::_serialize_container(const std::string& name, C& container) {
  static_assert(detail::is_container<C>::value, "not a supported container");
  if constexpr (detail::is_pair<C>::value) {
    _serialize_pair(name, container);
  } else if (out()) {
    int size = static_cast<int>(std::distance(container.begin(), container.end()));
    serialize_array(name, size, [&] {
      for (auto& element : container) _serialize_element(name, element);
    });
  } else if constexpr (detail::is_map<C>::value) {
    // Read a pair, then keep the element already present under its key.
    serialize_array(name, -1, [&] {
      // The map's own value_type has a const key, so the element is read into a pair with a plain
      // key and then moved in. Reading a=1 and then a=2 leaves a=1.
      std::pair<typename C::key_type, typename C::mapped_type> element{};
      _serialize_pair(name, element);
      container.insert(std::move(element));
    });
  } else {
    // Elements go behind those the container already holds: two present and three in the document
    // make five. Each is created first and read in place, so one that fails to read stays at the
    // end, partly filled.
    serialize_array(name, -1, [&] {
      container.emplace_back();
      _serialize_step(name, container.back());
    });
  }
}

template <class T>
void Serializer::serialize(const std::string& name, boost::optional<T>& holder) {
  if (out()) {
    // The callback dereferences the holder, so a writing serializer must not run it when the
    // holder is reported as not present.
    serialize_option(name, bool(holder), [&] { serialize(name, *holder); });
  } else {
    serialize_option(name, bool(holder), [&] {
      // Read aside and moved in last, so a failed read keeps the holder's old content, as does a
      // callback that is not run.
      T value{};
      serialize(name, value);
      holder = std::move(value);
    });
  }
}

namespace detail {

// Builds the new object completely before the holder lets go of its old one. The casts raise
// std::bad_cast for a serializer derived from neither SerializerIn nor SerializerOut, because
// `out()` makes it count as reading.
template <class T, class Holder>
void read_owned(Serializer& serializer, const std::string& name, Holder& holder) {
  if constexpr (ClassHierarchy<T>::value) {
    read_polymorphic(dynamic_cast<SerializerIn&>(serializer), name, holder);
  } else if constexpr (reads_in_constructor<T>) {
    holder.reset(new T(dynamic_cast<SerializerIn&>(serializer)));
  } else {
    std::unique_ptr<T> object(new T());
    serializer._serialize_step(name, *object);
    holder.reset(object.release());
  }
}

}  // namespace detail

template <class T, class Holder>
void Serializer::_serialize_owned(const std::string& name, Holder& holder) {
  if (out()) {
    serialize_option(name, holder != nullptr, [&] { serialize(name, *holder); });
  } else {
    // Writing leaves `enter` to `serialize`; reading opens the field here, because there is no
    // object yet to pass on. A declined field keeps the holder's object.
    serialize_option(name, holder != nullptr, [&] {
      if (!enter(name)) return;
      FieldLeave leaving(*this, name);
      detail::read_owned<T>(*this, name, holder);
    });
  }
}

template <class T>
void Serializer::serialize(const std::string& name, std::unique_ptr<T>& holder) {
  _serialize_owned<T>(name, holder);
}

template <class T>
void Serializer::serialize(const std::string& name, std::shared_ptr<T>& holder) {
  _serialize_owned<T>(name, holder);
}

template <class T>
void Serializer::serialize(const std::string& name, ObservedValue<T>& observable) {
  VIMO_LOG_SCOPE(2, "%s: field %s", this, name);
  if (!enter(name)) return;
  FieldLeave leaving(*this, name);
  if (out()) {
    _serialize_step(name, observable.value);
  } else {
    // A separate value keeps a failed read from altering the observable or signalling. On success
    // `changed` is emitted after the assignment, while the field is still entered.
    T value{};
    _serialize_step(name, value);
    observable.value = value;
    observable.changed(observable.value);
  }
}

template <class Base>
void Serializer::serialize_polymorphic(std::unique_ptr<Base>& pointer) {
  if (out()) {
    VIMO_ASSERT(pointer != nullptr);
    _serialize_typed_object(anonymous_name, *pointer);
  } else {
    read_polymorphic(dynamic_cast<SerializerIn&>(*this), anonymous_name, pointer);
  }
}

template <class Base>
void Serializer::_serialize_typed_object(const std::string& name, Base& object) {
  if (out()) {
    // For a class with virtual functions typeid gives the dynamic class, so a derived object
    // written through a Base reference is stored under the derived name, as registered for Base.
    // Reading into an existing object skips the name, since its class is already settled.
    std::string class_name = ClassRegistry<Base>::name_of(typeid(object));
    serialize(detail::type_key<Base>(), class_name);
  }
  _serialize_object(name, object);
}

namespace detail {

/// Reads the class name and builds the object; shared by both holders.
template <class Base>
struct PolymorphicReader {
  static constexpr const char* vimo_log_component = "vimo.serialization";

  static std::unique_ptr<Base> read(SerializerIn& input, const std::string& name) {
    VIMO_LOG(3, "%s: reading %s as a %s", &input, name, type_name(typeid(Base)));
    std::string class_name;
    // The name has to be read before anything else of the object, because it selects the class to
    // create.
    input.serialize(type_key<Base>(), class_name);
    VIMO_LOG(4, "%s: class %s", &input, class_name);
    return ClassRegistry<Base>::create(class_name, input);
  }
};

}  // namespace detail

template <class Base>
void read_polymorphic(SerializerIn& input, const std::string& name, std::unique_ptr<Base>& holder) {
  holder = detail::PolymorphicReader<Base>::read(input, name);
}

template <class Base>
void read_polymorphic(SerializerIn& input, const std::string& name, std::shared_ptr<Base>& holder) {
  // The holder gets a fresh control block, so other owners of its former object keep that object.
  holder = std::shared_ptr<Base>(detail::PolymorphicReader<Base>::read(input, name));
}

}  // namespace serialization
}  // namespace vimo
