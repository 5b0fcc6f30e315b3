/*
 * Supplies the stream buffers behind byte streams: they hand out areas of existing memory instead
 * of keeping their own. A view is given out whole for reading. Appending lends the Buffer's spare
 * capacity through output_area, and commit then counts the written bytes into its size.
 */
#include "vimo/bytes/buffer_streambuf.hh"

#include <limits>

#include "vimo/core/log.hh"
#include "vimo/limits.hh"

VIMO_LOG_COMPONENT("vimo.Buffer");

namespace vimo {

namespace detail {

void trace_read_only(const void* self, Buffer::Size size) {
  VIMO_LOG(3, "%s: read-only stream over %s bytes", self, size);
}

void refuse_write() { throw Error("a read-only byte stream cannot be written"); }

}  // namespace detail

StreamBuffer* istreambuf(const Buffer& buffer) { return new ReadOnlyStreamBuffer<Buffer>(buffer); }

StreamBuffer* istreambuf(ReadOnlyWeakBuffer view) {
  return new ReadOnlyStreamBuffer<ReadOnlyWeakBuffer>(view);
}

StreamBuffer* istreambuf(const WeakBuffer& view) {
  return new ReadOnlyStreamBuffer<WeakBuffer>(view);
}

ViewStreamBuffer* view_streambuf(const WeakBuffer& view) { return new ViewStreamBuffer(view); }

AppendStreamBuffer* ostreambuf(Buffer& buffer) { return new AppendStreamBuffer(buffer); }

ViewStreamBuffer::ViewStreamBuffer(const WeakBuffer& view)
    : consumed_(false), view_(view), ended_(false) {}

// Successive calls go through three states: the whole view, then one empty area, then an error.
WeakBuffer ViewStreamBuffer::input_area() {
  if (!consumed_) {
    consumed_ = true;
    return view_;
  }
  if (!ended_) {
    ended_ = true;
    return {};
  }
  throw Error("a byte view stream was read past its end");
}

WeakBuffer ViewStreamBuffer::output_area() { throw Error("a byte view stream cannot be written"); }

AppendStreamBuffer::AppendStreamBuffer(Buffer& buffer)
    : committed_(buffer.size()), buffer_(&buffer) {}

WeakBuffer AppendStreamBuffer::output_area() {
  // Hand out whatever the buffer has spare, at least one area, growing by
  // the buffer's own rule so long writes stay amortised and a capacity the
  // caller reserved beforehand is used.
  constexpr Size max = std::numeric_limits<Size>::max();
  // Keeps committed_ + append_area from wrapping in 32 bits.
  if (committed_ > max - limits::append_area)
    throw std::length_error("appending stream over a full buffer");
  if (buffer_->capacity() - committed_ < limits::append_area) {
    const Size size = buffer_->size();
    // Raising the size makes the buffer grow; putting it back hides the uninitialised bytes while
    // the storage remains. Growth may move the block, so data() is read afterwards.
    buffer_->size(committed_ + limits::append_area);
    buffer_->size(size);
  }
  const Size spare = buffer_->capacity() - committed_;
  VIMO_LOG(3, "%s: output area of %s bytes after %s", this, spare, committed_);
  return {buffer_->data() + committed_, spare};
}

WeakBuffer AppendStreamBuffer::input_area() {
  throw Error("an appending byte stream cannot be read");
}

// The bytes already lie in the buffer's storage, so only the size advances. It must not exceed the
// area handed out: a larger count would expose unwritten bytes.
void AppendStreamBuffer::commit(Size size) {
  VIMO_LOG(3, "%s: commit %s bytes", this, size);
  committed_ += size;
  buffer_->size(committed_);
}

}  // namespace vimo
