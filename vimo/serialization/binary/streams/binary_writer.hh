#pragma once
// The raw encoding of the binary object format, writing.
#include <ostream>

#include "vimo/serialization/binary/object_writer.hh"

namespace vimo {
namespace serialization {

/// BinaryWriter writes objects as their raw bytes to a stream it does not
/// own; nothing is added before or after them.
///
///     std::ostringstream out;
///     vimo::serialization::BinaryWriter writer(out);
///     writer.write_object(buffer);
class BinaryWriter : public ObjectWriter {
 public:
  explicit BinaryWriter(std::ostream& out);
  std::ostream& stream() const { return *out_; }

 protected:
  void put(const void* data, std::size_t size) override;

 private:
  std::ostream* out_;
};

}  // namespace serialization
}  // namespace vimo
