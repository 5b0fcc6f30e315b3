#pragma once
// The interfaces through which a class is written and read on its own, in
// the base64-armoured (Serializable) and the raw (BinarySerializable)
// encoding.
//
// A class derives virtually from the interfaces it offers and implements
// them with the adapters, which forward to its BinaryForm:
//
//     class KeyRecord : public vimo::serialization::SerializableAdapter<KeyRecord>,
//                       public vimo::serialization::BinarySerializableAdapter<KeyRecord> {...};
//
// Callers reach the operations through the interface of the encoding they
// want, since the two sets of names meet in the class.
#include <iosfwd>

#include "vimo/serialization/binary/streams/base64_reader.hh"
#include "vimo/serialization/binary/streams/base64_writer.hh"
#include "vimo/serialization/binary/streams/binary_reader.hh"
#include "vimo/serialization/binary/streams/binary_writer.hh"

namespace vimo {
namespace serialization {

/// Serializable is a class that can be written to and read from a stream
/// as base64-armoured text.
class Serializable {
 public:
  virtual ~Serializable();
  /// Writes the object's framing with the caller's writer (nested use).
  virtual void serialize(Base64Writer& writer) const = 0;
  /// Reads the object's framing with the caller's reader (nested use).
  virtual void deserialize(Base64Reader& reader) = 0;
  /// Writes the object as one complete, padded base64 text; the text is
  /// finished also when the write fails.
  virtual void serialize(std::ostream& out) const;
  /// Reads one object's text from the stream.
  virtual void deserialize(std::istream& in);
};

/// BinarySerializable is a class that can be written to and read from a
/// stream as raw bytes.
class BinarySerializable {
 public:
  virtual ~BinarySerializable();
  virtual void serialize(BinaryWriter& writer) const = 0;
  virtual void deserialize(BinaryReader& reader) = 0;
  /// Writes the object's bytes, nothing before or after them.
  virtual void serialize(std::ostream& out) const;
  virtual void deserialize(std::istream& in);
};

/// Implements Serializable for T through BinaryForm<T>.
template <class T>
class SerializableAdapter : public virtual Serializable {
 public:
  using Serializable::deserialize;
  using Serializable::serialize;
  void serialize(Base64Writer& writer) const override {
    writer.write_object(static_cast<const T&>(*this));
  }
  void deserialize(Base64Reader& reader) override { reader.read_object(static_cast<T&>(*this)); }
};

/// Implements BinarySerializable for T through BinaryForm<T>.
template <class T>
class BinarySerializableAdapter : public virtual BinarySerializable {
 public:
  using BinarySerializable::deserialize;
  using BinarySerializable::serialize;
  void serialize(BinaryWriter& writer) const override {
    writer.write_object(static_cast<const T&>(*this));
  }
  void deserialize(BinaryReader& reader) override { reader.read_object(static_cast<T&>(*this)); }
};

/// Writes `object`, a member held through a pointer to a base class (a key
/// implementation), with its own writer operation of `out`'s encoding; the
/// bytes are its BinaryForm's either way. The object must offer the
/// interface of that encoding (assertion).
void write_virtual(ObjectWriter& out, const Serializable* armoured, const BinarySerializable* raw);

/// Reads `object` through its own reader operation of `in`'s encoding.
void read_virtual(ObjectReader& in, Serializable* armoured, BinarySerializable* raw);

template <class T>
void write_virtual(ObjectWriter& out, const T& object) {
  write_virtual(out, dynamic_cast<const Serializable*>(&object),
                dynamic_cast<const BinarySerializable*>(&object));
}

template <class T>
void read_virtual(ObjectReader& in, T& object) {
  read_virtual(in, dynamic_cast<Serializable*>(&object),
               dynamic_cast<BinarySerializable*>(&object));
}

}  // namespace serialization
}  // namespace vimo
