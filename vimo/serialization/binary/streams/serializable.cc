/*
 * Connects the stream-level calls to the writer and reader overloads that each class implements.
 * The stream versions make a temporary writer or reader and dispatch to the virtual overload;
 * write_virtual and read_virtual instead pick the interface matching the encoding of a writer or
 * reader already in use.
 */
#include "vimo/serialization/binary/streams/serializable.hh"

#include "vimo/core/assert.hh"

namespace vimo {
namespace serialization {

Serializable::~Serializable() = default;

void Serializable::serialize(std::ostream& out) const {
  Base64Writer writer(out);
  this->serialize(writer);
  // Called explicitly so that a failure of the last group reaches the caller; the destructor would
  // only log it.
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

// The out argument must be a BinaryWriter or a Base64Writer. Passing that same writer on keeps a
// nested object inside the current base64 text instead of starting a second padded one.
void write_virtual(ObjectWriter& out, const Serializable* armoured, const BinarySerializable* raw) {
  if (auto* writer = dynamic_cast<BinaryWriter*>(&out)) {
    VIMO_ASSERT_MSG(raw != nullptr, "object without a raw binary form");
    raw->serialize(*writer);
  } else if (auto* writer = dynamic_cast<Base64Writer*>(&out)) {
    VIMO_ASSERT_MSG(armoured != nullptr, "object without an armoured binary form");
    armoured->serialize(*writer);
  } else {
    vimo::unreachable();
  }
}

void read_virtual(ObjectReader& in, Serializable* armoured, BinarySerializable* raw) {
  if (auto* reader = dynamic_cast<BinaryReader*>(&in)) {
    VIMO_ASSERT_MSG(raw != nullptr, "object without a raw binary form");
    raw->deserialize(*reader);
  } else if (auto* reader = dynamic_cast<Base64Reader*>(&in)) {
    VIMO_ASSERT_MSG(armoured != nullptr, "object without an armoured binary form");
    armoured->deserialize(*reader);
  } else {
    vimo::unreachable();
  }
}

}  // namespace serialization
}  // namespace vimo
