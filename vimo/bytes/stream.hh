#pragma once
// Stream buffers that work on whole memory areas, and the stream that owns
// its buffer and reports the buffer's failures as exceptions.

#include <iostream>
#include <memory>
#include <string>

#include "vimo/bytes/buffer.hh"
#include "vimo/core/exception.hh"
#include "vimo/limits.hh"

namespace vimo {

/// StreamBuffer is a std::streambuf whose get and put areas are whole memory
/// areas handed out by the derived class: it says where the next bytes to
/// read are and where the next bytes to write may go, and is told how many
/// were written, once per area.
class StreamBuffer : public std::streambuf {
 public:
  using Size = Buffer::Size;
  StreamBuffer();
  ~StreamBuffer() override;

 protected:
  /// Memory for the next output bytes; never empty.
  virtual WeakBuffer output_area() = 0;
  /// The next input bytes; empty at end of input.
  virtual WeakBuffer input_area() = 0;
  /// The first size bytes of the last output area were written.
  virtual void commit(Size size);

  int_type underflow() override;
  int_type overflow(int_type c) override;
  int sync() override;
};

namespace detail {

/// AreaStreamBuffer is the common part of the fixed and dynamic stream
/// buffers: a StreamBuffer over two memory areas of one size that the
/// derived class owns, filled by read_some and drained by write_some.
class AreaStreamBuffer : public StreamBuffer {
 protected:
  AreaStreamBuffer(Byte* input, Byte* output, Size size);

  /// Stores up to capacity bytes at data and returns their count; 0 ends
  /// the input.
  virtual Size read_some(void* data, Size capacity) = 0;
  /// Consumes exactly size bytes.
  virtual void write_some(const void* data, Size size) = 0;

  WeakBuffer output_area() override;
  WeakBuffer input_area() override;
  void commit(Size size) override;

 private:
  Byte* input_;
  Byte* output_;
  Size size_;
};

}  // namespace detail

/// FixedStreamBuffer is a StreamBuffer over two 4096-byte areas inside the
/// object, for sources and sinks that read into and write from memory.
class FixedStreamBuffer : public detail::AreaStreamBuffer {
 public:
  static constexpr Buffer::Size area_size = limits::stream_area;
  FixedStreamBuffer();

 private:
  Byte input_[area_size];
  Byte output_[area_size];
};

/// DynamicStreamBuffer is FixedStreamBuffer's sibling with two heap areas of
/// a size chosen at construction.
class DynamicStreamBuffer : public detail::AreaStreamBuffer {
 public:
  explicit DynamicStreamBuffer(Buffer::Size size);
  ~DynamicStreamBuffer() override;
  DynamicStreamBuffer(const DynamicStreamBuffer&) = delete;
  DynamicStreamBuffer& operator=(const DynamicStreamBuffer&) = delete;

 private:
  DynamicStreamBuffer(std::unique_ptr<Byte[]> input, std::unique_ptr<Byte[]> output, Size size);

  std::unique_ptr<Byte[]> input_;
  std::unique_ptr<Byte[]> output_;
};

/// IOStream is a std::iostream that owns its stream buffer and lets the
/// buffer's exceptions reach the caller (bad-bit in the exception mask).
///
/// The destructor flushes, but cannot report a failure other than in the
/// log: writers that must not lose data call close(), which throws.
class IOStream : public std::iostream {
 public:
  /// Takes ownership of buffer.
  explicit IOStream(std::streambuf* buffer);
  IOStream(IOStream&& other);
  IOStream(const IOStream&) = delete;
  IOStream& operator=(const IOStream&) = delete;
  ~IOStream() override;

  /// Commits pending output; throws the sink's error, or vimo::Error when an
  /// earlier failure left the stream bad. Idempotent.
  virtual void close();

 protected:
  /// Flushes the buffer without letting an exception out, logging failures.
  void quiet_sync();

 private:
  std::streambuf* buffer_;
};

/// StreamStateGuard resets a stream's error state when the scope ends, so a
/// failed or ended stream is usable again.
class StreamStateGuard {
 public:
  explicit StreamStateGuard(std::ios& stream);
  ~StreamStateGuard();
  StreamStateGuard(const StreamStateGuard&) = delete;
  StreamStateGuard& operator=(const StreamStateGuard&) = delete;

 private:
  std::ios& stream_;
};

/// Opens path for writing, truncated; std::runtime_error when it cannot.
std::unique_ptr<std::ostream> output_file_stream(const std::string& path);
/// Opens path for reading; boost::filesystem::filesystem_error
/// (no_such_file_or_directory) when it cannot.
std::unique_ptr<std::istream> input_file_stream(const std::string& path);
std::unique_ptr<std::ostream> output_string_stream();
std::unique_ptr<std::istream> input_string_stream(const std::string& text);
/// Assigns the text of stream, which must be a std::ostringstream, to text.
void ostringstream_text(std::ostream& stream, std::string& text);

}  // namespace vimo
