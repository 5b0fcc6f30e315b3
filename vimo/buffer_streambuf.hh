#pragma once
// Stream buffers over the library's byte buffers: reading a byte container
// as a stream, and appending to a Buffer as a stream.
#include "vimo/buffer.hh"
#include "vimo/stream.hh"

namespace vimo {

namespace detail {
void trace_read_only(const void* self, Buffer::Size size);
[[noreturn]] void refuse_write();
} // namespace detail

/// ReadOnlyStreamBuffer is a StreamBuffer that yields the bytes of a
/// container once, without copying them, then end of input. The container
/// must outlive it.
template <typename T>
class ReadOnlyStreamBuffer : public StreamBuffer
{
public:
  explicit ReadOnlyStreamBuffer(const T& container)
    : _container(&container)
    , _consumed(false)
  {
    detail::trace_read_only(this, container.size());
  }

protected:
  WeakBuffer input_area() override
  {
    if (this->_consumed)
      return {};
    this->_consumed = true;
    return {const_cast<Byte*>(this->_container->data()),
            this->_container->size()};
  }

  WeakBuffer output_area() override
  {
    detail::refuse_write();
  }

  void commit(Size) override
  {
    detail::refuse_write();
  }

private:
  const T* _container;
  bool _consumed;
};

/// ViewStreamBuffer is an input stream buffer over one view that may be read
/// once; asking for more after its end is an error, as is writing.
class ViewStreamBuffer : public StreamBuffer
{
public:
  explicit ViewStreamBuffer(const WeakBuffer& view);

protected:
  WeakBuffer input_area() override;
  WeakBuffer output_area() override;

private:
  bool _consumed;
  const WeakBuffer* _view;
  // The end of input is reported once; only a read past it is refused.
  bool _ended;
};

/// AppendStreamBuffer is an output stream buffer that appends to a Buffer
/// after the bytes it already held. The buffer must outlive it; its size is
/// final once the stream is flushed.
class AppendStreamBuffer : public StreamBuffer
{
public:
  explicit AppendStreamBuffer(Buffer& buffer);

protected:
  WeakBuffer output_area() override;
  WeakBuffer input_area() override;
  void commit(Size size) override;

private:
  Size _committed;
  Buffer* _buffer;
};

} // namespace vimo
