/*
 * Adapts the area hooks of derived classes to the standard streambuf protocol: an exhausted get
 * area is replaced by the next input area, and a full put area is committed before another is
 * requested. The area classes turn those hooks into read_some and write_some calls on their own
 * memory. IOStream owns a buffer and flushes it on close or destruction. The functions at the end
 * open file and string streams.
 */
#include "vimo/bytes/stream.hh"

#include <fstream>
#include <sstream>

#include <boost/filesystem/exception.hpp>
#include <boost/system/error_code.hpp>

#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vimo.Stream");

namespace vimo {

StreamBuffer::StreamBuffer() = default;

StreamBuffer::~StreamBuffer() = default;

void StreamBuffer::commit(Size) {}

StreamBuffer::int_type StreamBuffer::underflow() {
  VIMO_LOG(2, "%s: underflow", static_cast<const void*>(this));
  WeakBuffer area = input_area();
  if (area.empty()) {
    setg(nullptr, nullptr, nullptr);
    return traits_type::eof();
  }
  const auto begin = reinterpret_cast<char*>(area.data());
  setg(begin, begin, begin + area.size());
  // The byte is only peeked at, so the get pointer stays on it. to_int_type keeps a 0xFF byte
  // distinct from eof.
  return traits_type::to_int_type(*begin);
}

StreamBuffer::int_type StreamBuffer::overflow(int_type c) {
  VIMO_LOG(2, "%s: overflow", static_cast<const void*>(this));
  // Written bytes must be committed before the next area is requested, since a derived class may
  // hand out the same memory again, as AreaStreamBuffer does.
  sync();
  WeakBuffer area = output_area();
  VIMO_ASSERT(!area.empty());
  const auto begin = reinterpret_cast<char*>(area.data());
  setp(begin, begin + area.size());
  // An eof argument means there is no character to store; not_eof below then turns it into a value
  // that signals success.
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int StreamBuffer::sync() {
  const Size size = static_cast<Size>(pptr() - pbase());
  VIMO_LOG(2, "%s: sync %s bytes", static_cast<const void*>(this), size);
  // The put area is dropped before the commit, so if commit throws, the same bytes are not sent
  // again by a later sync, such as the one in IOStream's destructor.
  setp(nullptr, nullptr);
  if (size) commit(size);
  return 0;
}

namespace detail {

AreaStreamBuffer::AreaStreamBuffer(Byte* input, Byte* output, Size size)
    : input_(input), output_(output), size_(size) {}

WeakBuffer AreaStreamBuffer::output_area() { return {output_, size_}; }

WeakBuffer AreaStreamBuffer::input_area() {
  VIMO_LOG(2, "%s: read up to %s bytes", static_cast<const void*>(this), size_);
  const Size n = read_some(input_, size_);
  VIMO_LOG(2, "%s: got %s bytes", static_cast<const void*>(this), n);
  // A larger count would make the get area run past the end of the input memory.
  VIMO_ASSERT(n <= size_);
  return {input_, n};
}

void AreaStreamBuffer::commit(Size size) {
  VIMO_LOG(2, "%s: write %s bytes", static_cast<const void*>(this), size);
  write_some(output_, size);
}

}  // namespace detail

// The arrays are members, constructed after the base: only their addresses
// are handed to it here.
FixedStreamBuffer::FixedStreamBuffer() : AreaStreamBuffer(input_, output_, area_size) {}

namespace {
std::unique_ptr<Byte[]> area(Buffer::Size size) {
  VIMO_ASSERT(size >= 1);
  return std::unique_ptr<Byte[]>(new Byte[size]);
}
}  // namespace

// Both areas are allocated before the base is built, because the base stores their addresses.
// Moving the pointers into the members afterwards leaves those addresses unchanged.
DynamicStreamBuffer::DynamicStreamBuffer(Buffer::Size size)
    : DynamicStreamBuffer(area(size), area(size), size) {}

DynamicStreamBuffer::DynamicStreamBuffer(std::unique_ptr<Byte[]> input,
                                         std::unique_ptr<Byte[]> output, Size size)
    : AreaStreamBuffer(input.get(), output.get(), size),
      input_(std::move(input)),
      output_(std::move(output)) {}

DynamicStreamBuffer::~DynamicStreamBuffer() = default;

IOStream::IOStream(std::streambuf* buffer) : std::iostream(buffer), buffer_(buffer) {
  exceptions(std::ios::badbit);
}

IOStream::IOStream(IOStream&& other) : std::iostream(other.buffer_), buffer_(other.buffer_) {
  // The buffer's failures keep reaching the writer through the new stream.
  exceptions(other.exceptions());
  // Without a buffer, the source's close() and destructor return at once, so the buffer is deleted
  // only by its new owner.
  other.buffer_ = nullptr;
  // Detaching sets bad-bit on the source, which must not throw from here.
  other.exceptions(std::ios::goodbit);
  other.rdbuf(nullptr);
}

IOStream::~IOStream() {
  if (!buffer_) return;
  // StreamBuffer's destructor does not flush, so pending output has to be synced before the
  // delete.
  quiet_sync();
  delete buffer_;
}

void IOStream::close() {
  if (!buffer_) return;
  // Calling the buffer directly: its exception reaches us unchanged, whatever
  // this stream's exception mask.
  buffer_->pubsync();
  // The sync can succeed although an earlier write failed; bad-bit is what still remembers that
  // loss.
  if (bad()) throw Error("stream failed before it was closed: data may be lost");
}

void IOStream::quiet_sync() {
  if (!buffer_) return;
  try {
    buffer_->pubsync();
  } catch (...) {
    VIMO_ERROR("%s: final flush failed, output is incomplete: %s", static_cast<const void*>(this),
               exception_string());
  }
}

StreamStateGuard::StreamStateGuard(std::ios& stream) : stream_(stream) {}

StreamStateGuard::~StreamStateGuard() {
  try {
    stream_.clear();
  } catch (...) {
    // clear() throws when the good state meets the exception mask, which
    // it never does.
  }
}

namespace {
constexpr char open_failure[] = "unable to open file \"";
}

std::unique_ptr<std::ostream> output_file_stream(const std::string& path) {
  auto stream = std::make_unique<std::ofstream>();
  stream->open(path, std::ios::out | std::ios::trunc);
  if (!stream->is_open()) throw std::runtime_error(open_failure + path + "\"");
  return stream;
}

std::unique_ptr<std::istream> input_file_stream(const std::string& path) {
  auto stream = std::make_unique<std::ifstream>();
  stream->open(path, std::ios::in);
  if (!stream->is_open())
    throw boost::filesystem::filesystem_error(
        open_failure + path + "\"",
        boost::system::errc::make_error_code(boost::system::errc::no_such_file_or_directory));
  return stream;
}

std::unique_ptr<std::ostream> output_string_stream() {
  return std::make_unique<std::ostringstream>(std::ios::out);
}

std::unique_ptr<std::istream> input_string_stream(const std::string& text) {
  return std::make_unique<std::istringstream>(text, std::ios::in);
}

void ostringstream_text(std::ostream& stream, std::string& text) {
  // The pointer form of the cast gives null for another kind of stream, which the assertion then
  // reports.
  auto string = dynamic_cast<std::ostringstream*>(&stream);
  VIMO_ASSERT(string != nullptr);
  text = string->str();
}

}  // namespace vimo
