/*
 * Turns the standard stream's error bits into thrown errors, so that a short transfer cannot pass
 * unnoticed: a read that meets the end early sets fail-bit and throws like any other failure.
 */
#include "vimo/bytes/exact_io.hh"

#include <istream>
#include <ostream>

namespace vimo {

BinaryReadError::BinaryReadError() : Error("cannot decode object from binary data") {}

namespace serialization {

void write_exactly(std::ostream& out, const void* data, std::streamsize count) {
  out.write(static_cast<const char*>(data), count);
  if (out.bad() || out.fail()) throw Error("failed to write binary data");
}

void read_exactly(std::istream& in, void* data, std::streamsize count) {
  in.read(static_cast<char*>(data), count);
  if (in.bad() || in.fail()) throw Error("failed to read binary data");
}

}  // namespace serialization
}  // namespace vimo
