#pragma once
// Moving an exact number of bytes through a standard stream.

#include <iosfwd>

#include "vimo/core/exception.hh"

namespace vimo {

/// BinaryReadError is raised when an object cannot be decoded from bytes.
class BinaryReadError : public Error {
 public:
  BinaryReadError();
};

namespace serialization {

/// Writes `count` bytes; throws vimo::Error when the stream fails.
void write_exactly(std::ostream& out, const void* data, std::streamsize count);
/// Reads `count` bytes; throws vimo::Error when the stream ends early or
/// fails (the bytes read so far stay in `data`).
void read_exactly(std::istream& in, void* data, std::streamsize count);

}  // namespace serialization
}  // namespace vimo
