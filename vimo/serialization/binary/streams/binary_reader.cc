/*
 * Reads raw bytes and lowers left_, when it is known, by what the stream really delivered. A count
 * below the requested one, down to 0, means the data ran out.
 */
#include "vimo/serialization/binary/streams/binary_reader.hh"

#include <algorithm>

#include "vimo/serialization/binary/streams/detail/stream_size.hh"

namespace vimo {
namespace serialization {

BinaryReader::BinaryReader(std::istream& in) : in_(&in), left_(detail::bytes_left(in)) {}

BinaryReader::BinaryReader(std::istream& in, std::uint64_t size) : in_(&in), left_(size) {
  // The smaller bound wins: 100 announced on a stream holding 40 gives 40.
  if (auto held = detail::bytes_left(in)) left_ = std::min(size, *held);
}

std::size_t BinaryReader::get(void* data, std::size_t size) {
  if (left_ && size > *left_) size = static_cast<std::size_t>(*left_);
  if (size == 0 || !in_->good()) return 0;
  in_->read(static_cast<char*>(data), static_cast<std::streamsize>(size));
  auto got = static_cast<std::size_t>(in_->gcount());
  if (left_) *left_ -= got;
  return got;
}

}  // namespace serialization
}  // namespace vimo
