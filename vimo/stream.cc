#include "vimo/stream.hh"

#include <fstream>
#include <sstream>

#include <boost/filesystem/exception.hpp>
#include <boost/system/error_code.hpp>

#include "vimo/assert.hh"
#include "vimo/format.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("vimo.Stream");

namespace vimo {

/*-------------.
| StreamBuffer |
`-------------*/

StreamBuffer::StreamBuffer() = default;

StreamBuffer::~StreamBuffer() = default;

void StreamBuffer::commit(Size)
{
}

StreamBuffer::int_type StreamBuffer::underflow()
{
  VIMO_LOG(2, "%s: underflow", static_cast<const void*>(this));
  WeakBuffer area = this->input_area();
  if (area.empty())
  {
    this->setg(nullptr, nullptr, nullptr);
    return traits_type::eof();
  }
  auto const begin = reinterpret_cast<char*>(area.data());
  this->setg(begin, begin, begin + area.size());
  return traits_type::to_int_type(*begin);
}

StreamBuffer::int_type StreamBuffer::overflow(int_type c)
{
  VIMO_LOG(2, "%s: overflow", static_cast<const void*>(this));
  this->sync();
  WeakBuffer area = this->output_area();
  VIMO_ASSERT(!area.empty());
  auto const begin = reinterpret_cast<char*>(area.data());
  this->setp(begin, begin + area.size());
  if (!traits_type::eq_int_type(c, traits_type::eof()))
  {
    *this->pptr() = traits_type::to_char_type(c);
    this->pbump(1);
  }
  return traits_type::not_eof(c);
}

int StreamBuffer::sync()
{
  Size const size = static_cast<Size>(this->pptr() - this->pbase());
  VIMO_LOG(2, "%s: sync %s bytes", static_cast<const void*>(this), size);
  this->setp(nullptr, nullptr);
  if (size)
    this->commit(size);
  return 0;
}

/*------------------.
| FixedStreamBuffer |
`------------------*/

FixedStreamBuffer::FixedStreamBuffer()
  : _input()
  , _output()
{
}

WeakBuffer FixedStreamBuffer::output_area()
{
  return {this->_output, area_size};
}

WeakBuffer FixedStreamBuffer::input_area()
{
  VIMO_LOG(2, "%s: read up to %s bytes", static_cast<const void*>(this),
           area_size);
  Size const n = this->read_some(this->_input, area_size);
  VIMO_LOG(2, "%s: got %s bytes", static_cast<const void*>(this), n);
  VIMO_ASSERT(n <= area_size);
  return {this->_input, n};
}

void FixedStreamBuffer::commit(Size size)
{
  VIMO_LOG(2, "%s: write %s bytes", static_cast<const void*>(this), size);
  this->write_some(this->_output, size);
}

/*--------------------.
| DynamicStreamBuffer |
`--------------------*/

DynamicStreamBuffer::DynamicStreamBuffer(Buffer::Size size)
  : _size(size)
  , _input(nullptr)
  , _output(nullptr)
{
  VIMO_ASSERT(size >= 1);
  this->_input = new Byte[size];
  try
  {
    this->_output = new Byte[size];
  }
  catch (...)
  {
    delete[] this->_input;
    throw;
  }
}

DynamicStreamBuffer::~DynamicStreamBuffer()
{
  delete[] this->_input;
  delete[] this->_output;
}

WeakBuffer DynamicStreamBuffer::output_area()
{
  return {this->_output, this->_size};
}

WeakBuffer DynamicStreamBuffer::input_area()
{
  VIMO_LOG(2, "%s: read up to %s bytes", static_cast<const void*>(this),
           this->_size);
  Size const n = this->read_some(this->_input, this->_size);
  VIMO_LOG(2, "%s: got %s bytes", static_cast<const void*>(this), n);
  VIMO_ASSERT(n <= this->_size);
  return {this->_input, n};
}

void DynamicStreamBuffer::commit(Size size)
{
  VIMO_LOG(2, "%s: write %s bytes", static_cast<const void*>(this), size);
  this->write_some(this->_output, size);
}

/*---------.
| IOStream |
`---------*/

IOStream::IOStream(std::streambuf* buffer)
  : std::iostream(buffer)
  , _buffer(buffer)
{
  this->exceptions(std::ios::badbit);
}

IOStream::IOStream(IOStream&& other)
  : std::iostream(other._buffer)
  , _buffer(other._buffer)
{
  other._buffer = nullptr;
  // Detaching sets bad-bit on the source, which must not throw from here.
  other.exceptions(std::ios::goodbit);
  other.rdbuf(nullptr);
}

IOStream::~IOStream()
{
  if (!this->_buffer)
    return;
  this->_quiet_sync();
  delete this->_buffer;
}

void IOStream::close()
{
  if (!this->_buffer)
    return;
  // Calling the buffer directly: its exception reaches us unchanged, whatever
  // this stream's exception mask.
  this->_buffer->pubsync();
  if (this->bad())
    throw Error("stream failed before it was closed: data may be lost");
}

void IOStream::_quiet_sync()
{
  if (!this->_buffer)
    return;
  try
  {
    this->_buffer->pubsync();
  }
  catch (...)
  {
    VIMO_ERROR("%s: final flush failed, output is incomplete: %s",
               static_cast<const void*>(this), exception_string());
  }
}

/*-----------------.
| StreamStateGuard |
`-----------------*/

StreamStateGuard::StreamStateGuard(std::ios& stream)
  : _stream(stream)
{
}

StreamStateGuard::~StreamStateGuard()
{
  try
  {
    this->_stream.clear();
  }
  catch (...)
  {
    // clear() throws when the good state meets the exception mask, which
    // it never does.
  }
}

/*------------------------.
| File and string streams |
`------------------------*/

namespace {
constexpr char open_failure[] = "unable to open file \"";
}

std::unique_ptr<std::ostream> output_file_stream(const std::string& path)
{
  auto stream = std::make_unique<std::ofstream>();
  stream->open(path, std::ios::out | std::ios::trunc);
  if (!stream->is_open())
    throw std::runtime_error(open_failure + path + "\"");
  return stream;
}

std::unique_ptr<std::istream> input_file_stream(const std::string& path)
{
  auto stream = std::make_unique<std::ifstream>();
  stream->open(path, std::ios::in);
  if (!stream->is_open())
    throw boost::filesystem::filesystem_error(
      open_failure + path + "\"",
      boost::system::errc::make_error_code(
        boost::system::errc::no_such_file_or_directory));
  return stream;
}

std::unique_ptr<std::ostream> output_string_stream()
{
  return std::make_unique<std::ostringstream>(std::ios::out);
}

std::unique_ptr<std::istream> input_string_stream(const std::string& text)
{
  return std::make_unique<std::istringstream>(text, std::ios::in);
}

void ostringstream_text(std::ostream& stream, std::string& text)
{
  auto string = dynamic_cast<std::ostringstream*>(&stream);
  VIMO_ASSERT(string != nullptr);
  text = string->str();
}

} // namespace vimo
