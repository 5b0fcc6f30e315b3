/*
 * Implements stream buffers that read from or append to byte buffers in place, without an area of
 * their own. The view reader answers input_area with the whole view, then with an empty one for
 * the end. The appender hands out spare capacity in output_area, and commit makes the written
 * bytes part of the buffer. Using either in the wrong direction throws.
 */
#include "vimo/buffer_streambuf.hh"

#include <limits>

#include "vimo/limits.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("vimo.Buffer");

namespace vimo {

namespace detail {

void trace_read_only(const void* self, Buffer::Size size)
{
  VIMO_LOG(3, "%s: read-only stream over %s bytes", self, size);
}

void refuse_write()
{
  throw Exception("a read-only byte stream cannot be written");
}

} // namespace detail

/*-----------------.
| ViewStreamBuffer |
`-----------------*/

ViewStreamBuffer::ViewStreamBuffer(const WeakBuffer& view)
  : _consumed(false)
  , _view(&view)
  , _ended(false)
{
}

WeakBuffer ViewStreamBuffer::input_area()
{
  if (!this->_consumed)
  {
    this->_consumed = true;
    return *this->_view;
  }
  if (!this->_ended)
  {
    this->_ended = true;
    return {};
  }
  throw Exception("a byte view stream was read past its end");
}

WeakBuffer ViewStreamBuffer::output_area()
{
  throw Exception("a byte view stream cannot be written");
}

/*-------------------.
| AppendStreamBuffer |
`-------------------*/

AppendStreamBuffer::AppendStreamBuffer(Buffer& buffer)
  : _committed(buffer.size())
  , _buffer(&buffer)
{
}

WeakBuffer AppendStreamBuffer::output_area()
{
  // Hand out whatever the buffer has spare, at least one area, growing by
  // the buffer's own rule so long writes stay amortised and a capacity the
  // caller reserved beforehand is used.
  constexpr Size max = std::numeric_limits<Size>::max();
  // Keeps the addition below from wrapping.
  if (this->_committed > max - limits::append_area)
    throw std::length_error("appending stream over a full buffer");
  // The subtraction needs capacity() to be at least _committed, so the buffer must not be shrunk
  // while the stream is in use.
  if (this->_buffer->capacity() - this->_committed < limits::append_area)
  {
    Size const size = this->_buffer->size();
    // Growing the size is what triggers the reallocation; setting it back hides the unwritten
    // bytes and keeps the capacity.
    this->_buffer->size(this->_committed + limits::append_area);
    this->_buffer->size(size);
  }
  Size const spare = this->_buffer->capacity() - this->_committed;
  VIMO_LOG(3, "%s: output area of %s bytes after %s", this, spare,
           this->_committed);
  return {this->_buffer->data() + this->_committed, spare};
}

WeakBuffer AppendStreamBuffer::input_area()
{
  throw Exception("an appending byte stream cannot be read");
}

void AppendStreamBuffer::commit(Size size)
{
  VIMO_LOG(3, "%s: commit %s bytes", this, size);
  // Counts from what this stream has committed, not from the buffer's current size, so bytes added
  // to the buffer by other means meanwhile would be overwritten or cut off.
  this->_committed += size;
  this->_buffer->size(this->_committed);
}

} // namespace vimo
