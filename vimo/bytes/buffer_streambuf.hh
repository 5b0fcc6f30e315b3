#pragma once
// Stream buffers over the library's byte buffers: reading a byte container
// as a stream, and appending to a Buffer as a stream.

#include <type_traits>

#include "vimo/bytes/buffer.hh"
#include "vimo/bytes/stream.hh"

namespace vimo {

namespace detail {
void trace_read_only(const void* self, Buffer::Size size);
[[noreturn]] void refuse_write();
}  // namespace detail

/// ReadOnlyStreamBuffer is a StreamBuffer that yields the bytes of a
/// container once, without copying them, then end of input. A Buffer must
/// outlive it; a view is copied, so only the bytes it shows must.
template <typename T>
class ReadOnlyStreamBuffer : public StreamBuffer {
 public:
  explicit ReadOnlyStreamBuffer(const T& container) : container_(container), consumed_(false) {
    detail::trace_read_only(this, container.size());
  }

 protected:
  WeakBuffer input_area() override {
    if (consumed_) return {};
    consumed_ = true;
    return {const_cast<Byte*>(container_.data()), container_.size()};
  }

  WeakBuffer output_area() override { detail::refuse_write(); }

  void commit(Size) override { detail::refuse_write(); }

 private:
  // Views are often temporaries made for the call, so they are kept by
  // value; a Buffer by reference, since its storage may move until read.
  std::conditional_t<std::is_same<T, Buffer>::value, const T&, const T> container_;
  bool consumed_;
};

/// ViewStreamBuffer is an input stream buffer over one view that may be read
/// once; asking for more after its end is an error, as is writing.
class ViewStreamBuffer : public StreamBuffer {
 public:
  explicit ViewStreamBuffer(const WeakBuffer& view);

 protected:
  WeakBuffer input_area() override;
  WeakBuffer output_area() override;

 private:
  bool consumed_;
  const WeakBuffer view_;
  // The end of input is reported once; only a read past it is refused.
  bool ended_;
};

/// AppendStreamBuffer is an output stream buffer that appends to a Buffer
/// after the bytes it already held. The buffer must outlive it; its size is
/// final once the stream is flushed.
class AppendStreamBuffer : public StreamBuffer {
 public:
  explicit AppendStreamBuffer(Buffer& buffer);

 protected:
  WeakBuffer output_area() override;
  WeakBuffer input_area() override;
  void commit(Size size) override;

 private:
  Size committed_;
  Buffer* buffer_;
};

/// Stream buffers over byte buffers; the caller owns each result. An input
/// one yields the bytes held once (a Buffer must outlive it, a view's bytes
/// must); `view_streambuf` refuses a read past the end; `ostreambuf`
/// appends what is written after the bytes held.
[[nodiscard]] StreamBuffer* istreambuf(const Buffer& buffer);
[[nodiscard]] StreamBuffer* istreambuf(ReadOnlyWeakBuffer view);
[[nodiscard]] StreamBuffer* istreambuf(const WeakBuffer& view);
[[nodiscard]] ViewStreamBuffer* view_streambuf(const WeakBuffer& view);
[[nodiscard]] AppendStreamBuffer* ostreambuf(Buffer& buffer);

}  // namespace vimo
