#include "vimo/serialization/binary/streams/detail/stream_size.hh"

namespace vimo {
namespace serialization {
namespace detail {

std::optional<std::uint64_t> bytes_left(std::istream& in) {
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr || !in.good()) return std::nullopt;
  const auto failed = std::streampos(std::streamoff(-1));
  std::streampos here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
  if (here == failed) return std::nullopt;
  std::streampos end = buffer->pubseekoff(0, std::ios::end, std::ios::in);
  if (end == failed) return std::nullopt;
  if (buffer->pubseekpos(here, std::ios::in) != here) {
    // The stream moved and cannot move back: reading would start elsewhere.
    in.setstate(std::ios::badbit);
    return std::nullopt;
  }
  if (end < here) return std::uint64_t{0};
  return static_cast<std::uint64_t>(end - here);
}

}  // namespace detail
}  // namespace serialization
}  // namespace vimo
