/*
 * Delivers the bytes of a base64 stream in whatever sizes the caller asks for, although the text
 * decodes only in groups of four characters to three bytes. `get` first serves bytes left over
 * from the previous call, then whole groups, and keeps the unused tail of a last group for the
 * next call.
 */
#include "vimo/serialization/binary/streams/base64_reader.hh"

#include <algorithm>
#include <cstring>

#include "vimo/serialization/binary/streams/base64_alphabet.hh"
#include "vimo/serialization/binary/streams/detail/stream_size.hh"

namespace vimo {
namespace serialization {

Base64Reader::Base64Reader(std::istream& in) : in_(&in), characters_left_(detail::bytes_left(in)) {}

std::optional<std::uint64_t> Base64Reader::available() const {
  if (!characters_left_) return std::nullopt;
  // With 10 characters left and 2 bytes buffered this gives 10 / 4 * 3 + 2 = 8; an incomplete
  // group counts for nothing.
  return *characters_left_ / 4 * 3 + buffered_.size();
}

bool Base64Reader::next_group(unsigned char (&bytes)[3]) {
  char text[4];
  if (characters_left_ && *characters_left_ < 4) return false;
  if (!in_->good()) return false;
  in_->read(text, 4);
  auto got = static_cast<std::size_t>(in_->gcount());
  if (characters_left_) *characters_left_ -= got;
  if (got < 4) return false;
  std::uint8_t c[4];
  for (int i = 0; i < 4; ++i) c[i] = base64_alphabet::decode(static_cast<unsigned char>(text[i]));
  // "TWFu" decodes to 19, 22, 5, 46, which pack into the bytes 77, 97, 110.
  bytes[0] = static_cast<unsigned char>((c[0] << 2) | (c[1] >> 4));
  bytes[1] = static_cast<unsigned char>(((c[1] & 15) << 4) | (c[2] >> 2));
  bytes[2] = static_cast<unsigned char>(((c[2] & 3) << 6) | c[3]);
  return true;
}

std::size_t Base64Reader::get(void* data, std::size_t size) {
  auto out = static_cast<unsigned char*>(data);
  std::size_t done = std::min(size, buffered_.size());
  std::memcpy(out, buffered_.data(), done);
  buffered_.erase(0, done);
  unsigned char group[3];
  while (size - done >= 3) {
    if (!this->next_group(group)) return done;
    std::memcpy(out + done, group, 3);
    done += 3;
  }
  if (done < size) {
    if (!this->next_group(group)) return done;
    std::size_t wanted = size - done;
    std::memcpy(out + done, group, wanted);
    // The buffer is empty here, since `done < size` means every leftover byte was taken above, so
    // assigning loses nothing.
    buffered_.assign(reinterpret_cast<const char*>(group) + wanted, 3 - wanted);
    done = size;
  }
  return done;
}

}  // namespace serialization
}  // namespace vimo
