#pragma once
// The base64-armoured encoding of the binary object format, writing.
#include <ostream>
#include <string>

#include "vimo/serialization/binary/object_writer.hh"

namespace vimo {
namespace serialization {

/// Base64Writer writes objects as the base64 text of their raw bytes
/// (standard alphabet, "=" padding, no line breaks) to a stream it does not
/// own. Bytes are encoded in groups of three as they come; `finish` writes
/// the last group with its padding, so one writer makes one text.
///
///     std::ostringstream out;
///     vimo::serialization::Base64Writer writer(out);
///     writer.write_object(buffer);
///     writer.finish();   // else the destructor does it, quietly
class Base64Writer : public ObjectWriter {
 public:
  explicit Base64Writer(std::ostream& out);
  /// Finishes when `finish` was not called, logging a failure instead of
  /// raising it.
  ~Base64Writer() override;

  /// Writes the pending 1 or 2 bytes as the final, padded group; nothing
  /// when none are pending. Idempotent; nothing may be written afterwards.
  void finish();
  std::ostream& stream() const { return *out_; }

 protected:
  void put(const void* data, std::size_t size) override;

 private:
  std::ostream* out_;
  std::string pending_;
  std::string scratch_;
  bool finished_ = false;
};

}  // namespace serialization
}  // namespace vimo
