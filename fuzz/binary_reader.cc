// Fuzzes the raw object reader.
#include <cstddef>
#include <cstdint>

#include "fuzz/read_forms.hh"
#include "vimo/serialization/binary/streams/binary_reader.hh"

// Runs the shared forms over the raw reader; exact ones are written again and compared with the
// input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::run<vimo::serialization::BinaryReader>(data, size, false);
  return 0;
}
