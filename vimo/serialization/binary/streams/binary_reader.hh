#pragma once
// The raw encoding of the binary object format, reading.
#include <istream>

#include "vimo/serialization/binary/object_reader.hh"

namespace vimo {
namespace serialization {

/// BinaryReader reads objects from their raw bytes on a stream it does not
/// own. On a seekable stream it learns, when it is made, how many bytes are
/// left, and refuses lengths beyond them before allocating (so a stream must
/// hold its data before a reader is made on it); a caller that knows the
/// size of what it hands over (a received packet) may say so instead.
///
///     std::istringstream in(bytes);
///     vimo::serialization::BinaryReader reader(in);
///     vimo::Buffer buffer;
///     reader.read_object(buffer);   // ShortReadError when truncated
class BinaryReader : public ObjectReader {
 public:
  explicit BinaryReader(std::istream& in);
  /// The stream holds at most `size` more bytes for this reader.
  BinaryReader(std::istream& in, std::uint64_t size);
  std::istream& stream() const { return *in_; }

 protected:
  std::size_t get(void* data, std::size_t size) override;
  std::optional<std::uint64_t> available() const override { return left_; }

 private:
  std::istream* in_;
  std::optional<std::uint64_t> left_;
};

}  // namespace serialization
}  // namespace vimo
