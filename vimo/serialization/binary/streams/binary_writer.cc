/*
 * Hands each non-empty block straight to write_exactly, with no buffer of its own, so there is
 * nothing to finish.
 */
#include "vimo/serialization/binary/streams/binary_writer.hh"

#include "vimo/bytes/exact_io.hh"

namespace vimo {
namespace serialization {

BinaryWriter::BinaryWriter(std::ostream& out) : out_(&out) {}

void BinaryWriter::put(const void* data, std::size_t size) {
  if (size != 0) write_exactly(*out_, data, static_cast<std::streamsize>(size));
}

}  // namespace serialization
}  // namespace vimo
