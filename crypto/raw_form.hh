#pragma once
// Helpers over the binary object format for the key material: the raw form
// of objects and tuples as byte strings (what signatures, key digests,
// object encryption and envelopes work on), reading one object back from
// bytes, and the armoured text of bytes.

#include <ostream>
#include <string>
#include <type_traits>

#include "crypto/bytes.hh"
#include "vimo/bytes/buffer_stream.hh"
#include "vimo/serialization/binary/errors.hh"
#include "vimo/serialization/binary/form.hh"
#include "vimo/serialization/binary/standard_forms.hh"
#include "vimo/serialization/binary/streams/binary_reader.hh"
#include "vimo/serialization/binary/streams/binary_writer.hh"

namespace crypto {

/// FormatError reports key material that does not hold a usable key: a
/// modulus out of range, pair halves that do not belong together, a key
/// kind nobody registered.
class FormatError : public vimo::serialization::BinaryFormatError {
 public:
  explicit FormatError(const std::string& message);
};

/// The raw forms of `items` one after the other, with nothing in front:
/// texts as length and bytes, objects with their framing. The bytes of a
/// signature over a tuple.
template <class... T>
Bytes raw_form(const T&... items) {
  Bytes bytes;
  {
    vimo::OutputBufferStream out(bytes.buffer());
    vimo::serialization::BinaryWriter writer(out.stream);
    (writer.write_item(items), ...);
    out.close();
  }
  return bytes;
}

/// Reads one object (or text) from the front of `bytes`; bytes after it are
/// ignored.
template <class T>
void read_raw(const BytesView& bytes, T& object) {
  const vimo::ReadOnlyWeakBuffer view = bytes;  // the stream refers to it
  vimo::InputBufferStream in(view);
  vimo::serialization::BinaryReader reader(in.stream, bytes.size());
  reader.read_item(object);
}

/// An object ready to be read into: blank where the type has a blank form.
template <class T>
T blank_object() {
  if constexpr (std::is_constructible<T, Bytes::Blank>::value) {
    return T(Bytes::Blank{});
  } else {
    return T();
  }
}

/// One object of type T read from a decrypted raw form; the plaintext is
/// wiped on every path.
template <class T>
T read_plaintext_object(Bytes plain) {
  T object = blank_object<T>();
  try {
    read_raw(plain, object);
  } catch (...) {
    plain.wipe();
    throw;
  }
  plain.wipe();
  return object;
}

}  // namespace crypto

/// A byte string: tag 0, then its buffer.
template <>
struct vimo::serialization::BinaryForm<crypto::Bytes> {
  static constexpr TagRule tag_rule = TagRule::fixed;
  static void write(ObjectWriter& out, const crypto::Bytes& bytes) {
    out.write_object(bytes.buffer());
  }
  static void read(ObjectReader& in, crypto::Bytes& bytes, VersionTag) {
    crypto::Bytes read;
    in.read_object(read.buffer());
    bytes = std::move(read);
  }
};
