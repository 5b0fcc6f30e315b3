#pragma once
// The named-field serializer.
//
// A record describes itself once, as a sequence of named fields; the same
// description writes and reads it:
//
//     struct Peer {
//       std::string name;
//       std::int32_t port = 0;
//       boost::optional<std::string> note;
//       void serialize(vimo::serialization::Serializer& s) {
//         s.serialize("name", name);
//         s.serialize("port", port);
//         s.serialize("note", note);  // absent when empty
//       }
//     };
//
//     vimo::serialization::json::SerializerOut out(stream, false);
//     out.serialize("peer", peer);
//
// Which way the data flows is the serializer's dynamic class (`out()`).

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/optional.hpp>

#include "vimo/ids/version.hh"

struct bignum_st;

namespace vimo {

class Buffer;
class WeakBuffer;
class UUID;
template <class T>
class ObservedValue;

namespace serialization {

class SerializerIn;

/// Serializer is the abstract named-field serializer that every
/// serializable record lists its fields to. Concrete serializers implement
/// the fifteen operations from `enter` to `serialize_option`; records call
/// the `serialize` members. One serializer handles one document, on one
/// thread.
class Serializer {
 public:
  static constexpr const char* vimo_log_component = "vimo.serialization";

  Serializer(const Version& version, bool versioned);
  explicit Serializer(bool versioned);

  /// Makes the field `name` of the current value the current value; false
  /// when the field is to be skipped.
  virtual bool enter(const std::string& name) = 0;
  /// Undoes the matching `enter`.
  virtual void leave(const std::string& name) = 0;
  /// Writes or reads a sequence at the current position. Writing calls
  /// `element` once, which writes every element; reading calls it once per
  /// element found, with that element current. `size` is -1 when reading.
  virtual void serialize_array(const std::string& name, int size,
                               const std::function<void()>& element) = 0;
  /// The same as `serialize_array` (its earlier name).
  void serialize_collection(const std::string& name, int size,
                            const std::function<void()>& element) {
    serialize_array(name, size, element);
  }
  virtual void serialize_value(const std::string& name, std::int64_t& value) = 0;
  virtual void serialize_value(const std::string& name, std::uint64_t& value) = 0;
  virtual void serialize_value(const std::string& name, std::int32_t& value) = 0;
  virtual void serialize_value(const std::string& name, std::uint32_t& value) = 0;
  virtual void serialize_value(const std::string& name, std::int8_t& value) = 0;
  virtual void serialize_value(const std::string& name, std::uint8_t& value) = 0;
  virtual void serialize_value(const std::string& name, double& value) = 0;
  virtual void serialize_value(const std::string& name, bool& value) = 0;
  virtual void serialize_value(const std::string& name, std::string& value) = 0;
  virtual void serialize_value(const std::string& name, Buffer& value) = 0;
  virtual void serialize_value(const std::string& name, boost::posix_time::ptime& value) = 0;
  /// An optional field: `fill` writes or reads it (entering the field
  /// itself); the concrete serializer decides whether it runs.
  virtual void serialize_option(const std::string& name, bool present,
                                const std::function<void()>& fill) = 0;

  virtual ~Serializer();

  /// A fixed-size byte view: written as a buffer; read through a buffer
  /// whose size must equal the view's (a different size is an
  /// InvalidValueError and leaves the view unchanged).
  virtual void serialize_value(const std::string& name, WeakBuffer& value);

  /// Whether this serializer writes (its class derives from SerializerOut).
  bool out() const;
  bool in() const { return !out(); }

  /// One named field of any supported type: the primitive types above,
  /// vimo::UUID, BIGNUM*, records (classes with `serialize(Serializer&)`),
  /// std::vector, std::list, std::pair, std::unordered_map, std::map
  /// (a map is an array of key-value pairs), enumerations
  /// with an EnumText specialisation. A field that `enter` declines keeps
  /// its value.
  template <class T>
  void serialize(const std::string& name, T& value);

  /// An optional field: absent from the document when empty.
  template <class T>
  void serialize(const std::string& name, boost::optional<T>& holder);
  /// An owned object that may be missing; a class hierarchy pointer (see
  /// ClassHierarchy) is written with its registered class name.
  template <class T>
  void serialize(const std::string& name, std::unique_ptr<T>& holder);
  template <class T>
  void serialize(const std::string& name, std::shared_ptr<T>& holder);
  /// A value with a change signal; reading emits the signal once.
  template <class T>
  void serialize(const std::string& name, ObservedValue<T>& observable);

  /// The pointer is the whole value at the current position: writes the
  /// object's registered class name beside its fields, or reads the name
  /// and creates the object through the registry of `Base`. Writing a null
  /// pointer is an assertion failure.
  template <class Base>
  void serialize_polymorphic(std::unique_ptr<Base>& pointer);

  // Steps of the named members, public for the serializer's helper
  // templates; records do not call them.

  /// Version prelude when versioned, then the record's own serialization.
  template <class T>
  void _serialize_object(const std::string& name, T& object);
  /// The object's registered class name (writing only), then its body.
  template <class Base>
  void _serialize_typed_object(const std::string& name, Base& object);
  /// One `serialize_array` for a vector, list, pair or unordered map.
  template <class C>
  void _serialize_container(const std::string& name, C& container);
  /// A sequence under the anonymous name.
  template <class T>
  void _serialize_anonymous(std::vector<T>& sequence);

  /// The version given at construction; records that carry a class version
  /// write it when `versioned` is set.
  Version version;
  bool versioned;

  /// The step of one value between `enter` and `leave`.
  template <class T>
  void _serialize_step(const std::string& name, T& value);
  template <class T>
  void _serialize_element(const std::string& name, T& element);
  template <class T, class Holder>
  void _serialize_owned(const std::string& name, Holder& holder);
  template <class A, class B>
  void _serialize_pair(const std::string& name, std::pair<A, B>& pair);
  void _serialize_bignum(const std::string& name, bignum_st*& value);
};

/// SerializerIn is the base of every reading serializer.
class SerializerIn : public Serializer {
 public:
  SerializerIn(std::istream* input, const Version& version, bool versioned);
  SerializerIn(std::istream* input, bool versioned);

  /// The stream the data comes from; null when the document was parsed
  /// before.
  std::istream* input() const { return input_; }

 private:
  std::istream* input_;
};

/// SerializerOut is the base of every writing serializer.
class SerializerOut : public Serializer {
 public:
  SerializerOut(std::ostream& output, const Version& version, bool versioned);
  SerializerOut(std::ostream& output, bool versioned);

  std::ostream& output() const { return *output_; }

 private:
  std::ostream* output_;
};

/// The field name of values serialized without a field of their own.
extern const std::string anonymous_name;
/// The key of the version field of versioned record bodies.
extern const std::string version_key;
/// The key of the class name of a polymorphic object, unless its base
/// class names its own in a static member `serialization_type_key`.
extern const std::string default_type_key;

/// ClassHierarchy<T> says whether records of class T are serialized with
/// their registered class name. True for classes derived from
/// PolymorphicSerializable; specialise it for other hierarchy bases.
template <class T, class Enable = void>
struct ClassHierarchy;

/// EnumText<E> converts an enumeration stored as text. Specialise it with
///     static std::string to_text(E value);
///     static boost::optional<E> from_text(const std::string& text);
/// A text that names no value is an InvalidValueError.
template <class E>
struct EnumText;

/// PolymorphicSerializable is the abstract base of objects that serialize
/// themselves through a virtual call and are created by class name.
class PolymorphicSerializable {
 public:
  virtual ~PolymorphicSerializable();
  virtual void serialize(Serializer& serializer) = 0;
};

using NamedSerializable = PolymorphicSerializable;

/// Reads the class name at the current position and replaces the holder's
/// object by a new object of that class, which reads its own fields. The
/// holder is unchanged when anything fails.
template <class Base>
void read_polymorphic(SerializerIn& input, const std::string& name, std::unique_ptr<Base>& holder);
template <class Base>
void read_polymorphic(SerializerIn& input, const std::string& name, std::shared_ptr<Base>& holder);

}  // namespace serialization
}  // namespace vimo

#include "vimo/serialization/impl/serializer.hh"
