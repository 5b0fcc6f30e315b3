/*
 * Wraps the buffers' stream buffers in heap-allocated IOStreams whose ownership can be moved. A
 * wrapper exposes the stream as a reference and keeps an owning pointer to the same object, so the
 * reference stays valid across a move, until the new owner is destroyed.
 */
#include "vimo/buffer_stream.hh"

#include "vimo/buffer_streambuf.hh"
#include "vimo/log.hh"
#include "vimo/stream.hh"

VIMO_LOG_COMPONENT("vimo.Buffer");

namespace vimo {

namespace {

IOStream* reader(const Buffer& buffer)
{
  return new IOStream(buffer.istreambuf());
}

// Taken by reference because the stream buffer keeps the view's address; a by-value parameter
// would dangle on return.
IOStream* reader(const ReadOnlyWeakBuffer& view)
{
  return new IOStream(view.istreambuf());
}

} // namespace

InputBufferStream::InputBufferStream(const Buffer& buffer)
  : InputBufferStream(reader(buffer), 0)
{
}

InputBufferStream::InputBufferStream(const ReadOnlyWeakBuffer& view)
  : InputBufferStream(reader(view), 0)
{
}

InputBufferStream::InputBufferStream(IOStream* owned, int)
  : stream(*owned)
  , _owned(owned)
{
}

InputBufferStream::InputBufferStream(InputBufferStream&& other)
  : stream(other.stream)
  , _owned(other._owned)
{
  // Only one of the two objects may delete the stream; deleting null does nothing.
  other._owned = nullptr;
}

InputBufferStream::~InputBufferStream()
{
  delete this->_owned;
}

OutputBufferStream::OutputBufferStream(Buffer& buffer)
  : OutputBufferStream(new IOStream(buffer.ostreambuf()), 0)
{
  VIMO_LOG(3, "%s: append stream %s", this, this->_owned);
}

OutputBufferStream::OutputBufferStream(IOStream* owned, int)
  : stream(*owned)
  , _owned(owned)
{
}

OutputBufferStream::OutputBufferStream(OutputBufferStream&& other)
  : stream(other.stream)
  , _owned(other._owned)
{
  other._owned = nullptr;
  VIMO_LOG(3, "%s: append stream %s taken over", this, this->_owned);
}

OutputBufferStream::~OutputBufferStream()
{
  VIMO_LOG(3, "%s: close append stream %s", this, this->_owned);
  delete this->_owned;
}

void OutputBufferStream::close()
{
  // Null after a move, when closing is up to the new owner.
  if (this->_owned)
    this->_owned->close();
}

} // namespace vimo
