#pragma once
// A writer that only counts what would be written.
#include <cstddef>

#include "vimo/serialization/binary/object_writer.hh"

namespace vimo {
namespace serialization {

/// CountingWriter is an ObjectWriter that keeps nothing and counts the
/// bytes written to it: the exact size of a form, so that the room for a
/// large one is made once before it is written.
///
///     CountingWriter count;
///     count.write_object(set);
///     buffer.reserve(count.size());
class CountingWriter : public ObjectWriter {
 public:
  std::size_t size() const { return size_; }

 protected:
  void put(const void*, std::size_t size) override { size_ += size; }

 private:
  std::size_t size_ = 0;
};

}  // namespace serialization
}  // namespace vimo
