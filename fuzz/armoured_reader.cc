// Fuzzes the base64-armoured object reader.
#include <cstddef>
#include <cstdint>

#include "fuzz/read_forms.hh"
#include "vimo/serialization/binary/streams/base64_reader.hh"

// Feeds the input to the shared form runner with the base64 reader, leaving out the write-back
// comparison.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::run<vimo::serialization::Base64Reader>(data, size, true);
  return 0;
}
