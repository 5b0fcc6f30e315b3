/*
 * Connects plain streams to the typed overloads: each method wraps the stream in a local writer or
 * reader, base64 for Serializable and raw for BinarySerializable, and passes that on.
 */
#include "vimo/serialization/binary/serializable.hh"

namespace vimo {
namespace serialization {

Serializable::~Serializable() = default;

void Serializable::serialize(std::ostream& out) const {
  Base64Writer writer(out);
  this->serialize(writer);
  // Skipped when writing the members throws.
  writer.finish();
}

void Serializable::deserialize(std::istream& in) {
  Base64Reader reader(in);
  this->deserialize(reader);
}

BinarySerializable::~BinarySerializable() = default;

void BinarySerializable::serialize(std::ostream& out) const {
  BinaryWriter writer(out);
  this->serialize(writer);
}

void BinarySerializable::deserialize(std::istream& in) {
  BinaryReader reader(in);
  this->deserialize(reader);
}

}  // namespace serialization
}  // namespace vimo
