#pragma once
// Holders that read a byte container as a std::istream or append to a
// Buffer through a std::ostream.

#include <iosfwd>

#include "vimo/bytes/buffer.hh"

namespace vimo {

class IOStream;

/// InputBufferStream is a holder whose stream yields the bytes of a Buffer
/// or view once, then end of file. A Buffer, or the bytes a view shows, must outlive the holder.
class InputBufferStream {
 public:
  explicit InputBufferStream(const Buffer& buffer);
  explicit InputBufferStream(const ReadOnlyWeakBuffer& view);
  InputBufferStream(InputBufferStream&& other);
  InputBufferStream(const InputBufferStream&) = delete;
  InputBufferStream& operator=(const InputBufferStream&) = delete;
  ~InputBufferStream();

  std::istream& stream;

 private:
  InputBufferStream(IOStream* owned, int);
  IOStream* owned_;
};

/// OutputBufferStream is a holder whose stream appends to a Buffer after the
/// bytes it held. The buffer's size is final once the stream is flushed or
/// the holder destroyed; close() flushes and reports a failure.
class OutputBufferStream {
 public:
  explicit OutputBufferStream(Buffer& buffer);
  OutputBufferStream(OutputBufferStream&& other);
  OutputBufferStream(const OutputBufferStream&) = delete;
  OutputBufferStream& operator=(const OutputBufferStream&) = delete;
  ~OutputBufferStream();

  void close();

  std::ostream& stream;

 private:
  OutputBufferStream(IOStream* owned, int);
  IOStream* owned_;
};

}  // namespace vimo
