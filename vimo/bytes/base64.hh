#pragma once
// vimo/bytes/: byte buffers, the streams over them, exact reads and writes, hex and base64.
// Base64 (RFC 4648 alphabet, '=' padding, no line breaks) as a stream filter
// and as whole-buffer conversions.

#include <cstdint>
#include <iostream>

#include "vimo/bytes/buffer.hh"
#include "vimo/bytes/stream.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/printable.hh"
#include "vimo/limits.hh"

namespace vimo {
namespace base64 {

/// DecodeError is the error raised for text that is not base64: a character
/// outside the alphabet, padding anywhere but at the end, a last group cut
/// short. Such text may come from a server or a peer.
class DecodeError : public Error {
 public:
  using Error::Error;
};

/// StreamBuffer is the stream buffer of Stream: written bytes leave the
/// wrapped stream as base64 text, and reads yield the bytes that the
/// wrapped stream's text encodes. One object is used for one direction.
class StreamBuffer : public vimo::StreamBuffer, public Printable {
 public:
  static constexpr Buffer::Size read_chunk = limits::base64_read_chunk;

  explicit StreamBuffer(std::iostream& stream);
  void print(std::ostream& out) const override;
  /// Writes the last group and its padding; called once, when the writer is
  /// done. Throws when the wrapped stream refuses the text.
  void finalize();

 protected:
  WeakBuffer output_area() override;
  WeakBuffer input_area() override;
  void commit(Size size) override;

 private:
  void put(const char* text, std::size_t size);

  std::iostream& stream_;
  int pending_;
  Byte encode_area_[limits::base64_encode_area];
  // Characters read from the wrapped stream so far: error offsets are
  // those of the whole text.
  std::uint64_t consumed_;
  // Padding or line breaks were seen: the text is over, anything but line
  // breaks after it is malformed.
  bool finished_;
  Byte decode_area_[read_chunk / 4 * 3];
};

/// Stream is an IOStream that encodes what is written to it into, or
/// decodes what is read from it out of, a wrapped stream, which must outlive
/// it. Writers call close() to learn whether every byte reached the wrapped
/// stream; the destructor can only log a failure.
///
///   std::stringstream text;
///   { vimo::base64::Stream b64(text); b64 << "hi"; b64.close(); }
///   // text.str() == "aGk="
class Stream : public IOStream {
 public:
  explicit Stream(std::iostream& stream);
  ~Stream() override;
  void close() override;

 private:
  StreamBuffer* buffer_;
  bool closed_;
};

Buffer encode(ReadOnlyWeakBuffer bytes);
/// Decodes the text; trailing line breaks are allowed, anything else that
/// is not base64 raises DecodeError.
Buffer decode(ReadOnlyWeakBuffer text);
/// Characters of the encoding of the bytes: (n + 2) / 3 * 4.
std::uint64_t encoded_size(ReadOnlyWeakBuffer bytes);
/// Bytes that the text announces: whole groups times three less the padding
/// among its last two characters; never below zero.
Buffer::Size decoded_size(ReadOnlyWeakBuffer text);

}  // namespace base64
}  // namespace vimo
