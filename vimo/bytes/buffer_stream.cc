/*
 * Each holder owns a heap-allocated IOStream over a byte container and exposes it through a public
 * reference. Moving a holder passes on the ownership while the stream stays at its address.
 */
#include "vimo/bytes/buffer_stream.hh"

#include "vimo/bytes/buffer_streambuf.hh"
#include "vimo/bytes/stream.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vimo.Buffer");

namespace vimo {

namespace {

IOStream* reader(const Buffer& buffer) { return new IOStream(istreambuf(buffer)); }

IOStream* reader(const ReadOnlyWeakBuffer& view) { return new IOStream(istreambuf(view)); }

}  // namespace

InputBufferStream::InputBufferStream(const Buffer& buffer) : InputBufferStream(reader(buffer), 0) {}

InputBufferStream::InputBufferStream(const ReadOnlyWeakBuffer& view)
    : InputBufferStream(reader(view), 0) {}

// Public constructors delegate here so that one allocation serves both members; the unused int
// keeps this overload apart.
InputBufferStream::InputBufferStream(IOStream* owned, int) : stream(*owned), owned_(owned) {}

// The reference stays valid because the stream itself does not move. Clearing the source's pointer
// prevents a second delete.
InputBufferStream::InputBufferStream(InputBufferStream&& other)
    : stream(other.stream), owned_(other.owned_) {
  other.owned_ = nullptr;
}

InputBufferStream::~InputBufferStream() { delete owned_; }

OutputBufferStream::OutputBufferStream(Buffer& buffer)
    : OutputBufferStream(new IOStream(ostreambuf(buffer)), 0) {
  VIMO_LOG(3, "%s: append stream %s", this, owned_);
}

OutputBufferStream::OutputBufferStream(IOStream* owned, int) : stream(*owned), owned_(owned) {}

OutputBufferStream::OutputBufferStream(OutputBufferStream&& other)
    : stream(other.stream), owned_(other.owned_) {
  other.owned_ = nullptr;
  VIMO_LOG(3, "%s: append stream %s taken over", this, owned_);
}

OutputBufferStream::~OutputBufferStream() {
  VIMO_LOG(3, "%s: close append stream %s", this, owned_);
  delete owned_;
}

// A holder that was moved from owns nothing, and closing it does nothing.
void OutputBufferStream::close() {
  if (owned_) owned_->close();
}

}  // namespace vimo
