#pragma once
// The base64-armoured encoding of the binary object format, reading.
#include <istream>
#include <string>

#include "vimo/serialization/binary/object_reader.hh"

namespace vimo {
namespace serialization {

/// Base64Reader reads objects from the base64 text of their raw bytes on a
/// stream it does not own. It takes whole groups of four characters, so
/// after an object it has consumed exactly the groups its writer made; the
/// padding's zero bits stay behind with the reader. A character outside the
/// alphabet raises Base64CharacterError; a text cut short, ShortReadError.
class Base64Reader : public ObjectReader {
 public:
  explicit Base64Reader(std::istream& in);
  std::istream& stream() const { return *in_; }

 protected:
  std::size_t get(void* data, std::size_t size) override;
  std::optional<std::uint64_t> available() const override;

 private:
  /// Decodes the next group into `bytes`; false at the end of the text.
  bool next_group(unsigned char (&bytes)[3]);

  std::istream* in_;
  std::string buffered_;
  std::optional<std::uint64_t> characters_left_;
};

}  // namespace serialization
}  // namespace vimo
