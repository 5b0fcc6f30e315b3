/*
 * Implements an owning byte buffer and two non-owning views, one read-only and one writable, over
 * shared helpers for comparing, slicing, dumping and printing. The buffer manages its storage with
 * malloc, realloc and free, and growth runs through size() and next_capacity() to _reallocate().
 * Views hold a bare pointer, so a call that moves or frees the storage leaves earlier views
 * dangling.
 */
#include "vimo/buffer.hh"

#include <cstring>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <new>
#include <stdexcept>

#include "vimo/assert.hh"
#include "vimo/buffer_streambuf.hh"
#include "vimo/finally.hh"
#include "vimo/hex.hh"
#include "vimo/limits.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("vimo.Buffer");

namespace vimo {

const char* const dump_indentation = "  ";

namespace {

constexpr Buffer::Size size_max = std::numeric_limits<Buffer::Size>::max();
constexpr char hex_prefix[] = "0x";
constexpr char abbreviation[] = "...";

Buffer::Size checked_size(std::size_t size)
{
  if (size > size_max)
    throw std::length_error(
      format_string("byte view of %s bytes exceeds %s", size, size_max));
  return static_cast<Buffer::Size>(size);
}

// The size test keeps memcmp away from the null pointer an empty view may hold.
bool equal(ReadOnlyWeakBuffer a, ReadOnlyWeakBuffer b)
{
  return a.size() == b.size() &&
         (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// Orders by length first and by content only between equal lengths, so "b" comes before "aa"; this
// is not dictionary order.
bool less(ReadOnlyWeakBuffer a, ReadOnlyWeakBuffer b)
{
  if (a.size() != b.size())
    return a.size() < b.size();
  return a.size() != 0 && std::memcmp(a.data(), b.data(), a.size()) < 0;
}

// Negative positions count from the end: on 10 bytes, (-3, -1) becomes 7 to 9, two bytes.
// Positions outside the view fail an assertion instead of being clamped.
ReadOnlyWeakBuffer range_of(ReadOnlyWeakBuffer view, int start, int end)
{
  // Signed arithmetic on 64 bits: sizes above 2 GiB stay comparable.
  std::int64_t const size = view.size();
  std::int64_t s = start;
  std::int64_t e = end;
  if (s < 0)
    s += size;
  if (e < 0)
    e += size;
  VIMO_ASSERT_MSG(0 <= s, "range start %s is before the view", s);
  VIMO_ASSERT_MSG(s <= e, "range start %s is above its end %s", s, e);
  VIMO_ASSERT_MSG(e <= size, "range end %s is above the size %s", e, size);
  return {view.data() + s, static_cast<Buffer::Size>(e - s)};
}

void dump_view(ReadOnlyWeakBuffer view, Buffer::Size margin,
               const Buffer::Size* capacity)
{
  std::ostream& out = std::cout;
  std::string const pad(margin, ' ');
  out << pad << "[Buffer   data=   " << static_cast<const void*>(view.data())
      << ", size=" << view.size();
  if (capacity)
    out << ", capacity=" << *capacity;
  out << "]" << std::endl;
  // Narrow margins get the width's share of bytes; one that leaves no room
  // still shows one byte per line rather than none.
  Buffer::Size const unit = std::strlen(dump_indentation);
  // A byte takes two hex characters: if dump_width were 80, a margin of 4 would leave (80 - 2 - 4)
  // / 2 = 37 bytes per line. The test before the subtraction keeps the unsigned difference from
  // wrapping.
  Buffer::Size per_line = margin + unit < limits::dump_width
                            ? (limits::dump_width - unit - margin) / 2
                            : 0;
  if (per_line == 0)
    per_line = 1;
  std::string line;
  for (Buffer::Size i = 0; i < view.size(); i += per_line)
  {
    Buffer::Size const n = std::min(per_line, view.size() - i);
    line = pad;
    line += dump_indentation;
    hex::encode(ReadOnlyWeakBuffer(view.data() + i, n), line);
    out << line << std::endl;
  }
}

void print_part(std::ostream& out, ReadOnlyWeakBuffer part, bool as_hex)
{
  if (as_hex)
  {
    out << hex_prefix << hex::encode(part);
  }
  else
    out.write(reinterpret_cast<const char*>(part.data()), part.size());
}

} // namespace

/*------------------.
| ReadOnlyWeakBuffer |
`------------------*/

ReadOnlyWeakBuffer::ReadOnlyWeakBuffer()
  : _size(0)
  , _data(nullptr)
{
}

ReadOnlyWeakBuffer::ReadOnlyWeakBuffer(const Byte* data, Size size)
  : _size(size)
  , _data(data)
{
}

ReadOnlyWeakBuffer::ReadOnlyWeakBuffer(const char* data, Size size)
  : _size(size)
  , _data(reinterpret_cast<const Byte*>(data))
{
}

ReadOnlyWeakBuffer::ReadOnlyWeakBuffer(const Buffer& buffer)
  : _size(buffer.size())
  , _data(buffer.data())
{
}

ReadOnlyWeakBuffer::ReadOnlyWeakBuffer(const std::string& text)
  : _size(checked_size(text.size()))
  , _data(reinterpret_cast<const Byte*>(text.data()))
{
}

// Ends at the first zero byte; text that contains zeros needs the constructor that takes a size.
ReadOnlyWeakBuffer::ReadOnlyWeakBuffer(const char* text)
  : _size(checked_size(std::strlen(text)))
  , _data(reinterpret_cast<const Byte*>(text))
{
}

Byte ReadOnlyWeakBuffer::operator[](Size i) const
{
  VIMO_ASSERT_MSG(i < this->_size, "index i (%s) is not below size (%s)", i,
                  this->_size);
  return this->_data[i];
}

std::string ReadOnlyWeakBuffer::string() const
{
  return std::string(reinterpret_cast<const char*>(this->_data), this->_size);
}

// Hashes a string copy of the bytes, so views with equal content hash alike wherever they point,
// at the cost of the copy.
std::size_t ReadOnlyWeakBuffer::hash() const
{
  return std::hash<std::string>()(this->string());
}

ReadOnlyWeakBuffer ReadOnlyWeakBuffer::range(int start, int end) const
{
  return range_of(*this, start, end);
}

ReadOnlyWeakBuffer ReadOnlyWeakBuffer::range(int start) const
{
  // The size itself as end: "start alone" reaches the last byte even for
  // views above 2 GiB.
  std::int64_t s = start < 0 ? std::int64_t(start) + this->_size : start;
  // On 10 bytes, -4 becomes 6 and yields the last four; a start equal to the size is allowed and
  // yields an empty view.
  VIMO_ASSERT_MSG(0 <= s && s <= this->_size,
                  "range start %s is outside size %s", s, this->_size);
  return {this->_data + s, static_cast<Size>(this->_size - s)};
}

bool ReadOnlyWeakBuffer::operator==(ReadOnlyWeakBuffer other) const
{
  return equal(*this, other);
}

bool ReadOnlyWeakBuffer::operator<(ReadOnlyWeakBuffer other) const
{
  return less(*this, other);
}

void ReadOnlyWeakBuffer::dump(Size margin) const
{
  dump_view(*this, margin, nullptr);
}

// The stream buffer keeps a pointer to this view object, not just to its bytes, so the view itself
// has to outlive it.
StreamBuffer* ReadOnlyWeakBuffer::istreambuf() const
{
  return new ReadOnlyStreamBuffer<ReadOnlyWeakBuffer>(*this);
}

/*-----------.
| WeakBuffer |
`-----------*/

WeakBuffer::WeakBuffer()
  : _size(0)
  , _data(nullptr)
{
}

WeakBuffer::WeakBuffer(Byte* data, Size size)
  : _size(size)
  , _data(data)
{
}

WeakBuffer::WeakBuffer(char* data, Size size)
  : _size(size)
  , _data(reinterpret_cast<Byte*>(data))
{
}

WeakBuffer::WeakBuffer(Buffer& buffer)
  : _size(buffer.size())
  , _data(buffer.data())
{
}

// &text[0] is valid for an empty string too. The view goes stale once the string reallocates.
WeakBuffer::WeakBuffer(std::string& text)
  : _size(checked_size(text.size()))
  , _data(reinterpret_cast<Byte*>(&text[0]))
{
}

Byte& WeakBuffer::operator[](Size i) const
{
  VIMO_ASSERT_MSG(i < this->_size, "index i (%s) is not below size (%s)", i,
                  this->_size);
  return this->_data[i];
}

std::string WeakBuffer::string() const
{
  return ReadOnlyWeakBuffer(*this).string();
}

std::size_t WeakBuffer::hash() const
{
  return ReadOnlyWeakBuffer(*this).hash();
}

WeakBuffer WeakBuffer::range(int start, int end) const
{
  auto r = range_of(*this, start, end);
  return {const_cast<Byte*>(r.data()), r.size()};
}

WeakBuffer WeakBuffer::range(int start) const
{
  auto r = ReadOnlyWeakBuffer(*this).range(start);
  return {const_cast<Byte*>(r.data()), r.size()};
}

bool WeakBuffer::operator==(ReadOnlyWeakBuffer other) const
{
  return equal(*this, other);
}

bool WeakBuffer::operator<(ReadOnlyWeakBuffer other) const
{
  return less(*this, other);
}

void WeakBuffer::dump(Size margin) const
{
  dump_view(*this, margin, nullptr);
}

StreamBuffer* WeakBuffer::istreambuf() const
{
  return new ReadOnlyStreamBuffer<WeakBuffer>(*this);
}

// Unlike the buffer from istreambuf(), this one throws when read again after it has reported the
// end.
ViewStreamBuffer* WeakBuffer::view_streambuf() const
{
  return new ViewStreamBuffer(*this);
}

/*-------.
| Buffer |
`-------*/

Buffer::Buffer()
  : _size(0)
  , _capacity(0)
  , _data(nullptr)
{
  this->_reallocate(limits::buffer_minimum_capacity);
}

Buffer::Buffer(Size size)
  : _size(0)
  , _capacity(0)
  , _data(nullptr)
{
  // An exact allocation; malloc(0) may answer null, so take at least one.
  this->_data = static_cast<Byte*>(std::malloc(size ? size : 1));
  if (!this->_data)
    throw std::bad_alloc();
  // The bytes are left uninitialised, for the caller to fill.
  this->_size = size;
  this->_capacity = size;
}

Buffer::Buffer(const void* data, Size size)
  : _size(0)
  , _capacity(0)
  , _data(nullptr)
{
  if (size == 0)
    this->_reallocate(limits::buffer_minimum_capacity);
  else
    this->append(data, size);
}

Buffer::Buffer(ReadOnlyWeakBuffer view)
  : Buffer(view.data(), view.size())
{
}

Buffer::Buffer(const Buffer& other)
  : Buffer(other.size())
{
  // An empty source may have no storage at all, as after Buffer(Null).
  if (other._size)
    std::memcpy(this->_data, other._data, other._size);
}

Buffer::Buffer(Buffer&& other) noexcept
  : _size(0)
  , _capacity(0)
  , _data(nullptr)
{
  *this = std::move(other);
}

Buffer::Buffer(Null)
  : _size(0)
  , _capacity(0)
  , _data(nullptr)
{
}

Buffer& Buffer::operator=(Buffer&& other) noexcept
{
  // Without this, a self-move would free the storage and then adopt the dangling pointer.
  if (this == &other)
    return *this;
  std::free(this->_data);
  this->_size = other._size;
  this->_capacity = other._capacity;
  this->_data = other._data;
  // The source stays usable. Should the small allocation fail it is left
  // without storage, like a null buffer, which every operation handles.
  other._data = static_cast<Byte*>(std::malloc(limits::buffer_minimum_capacity));
  other._size = 0;
  other._capacity = other._data ? limits::buffer_minimum_capacity : 0;
  return *this;
}

Buffer::~Buffer()
{
  std::free(this->_data);
}

void Buffer::_reallocate(Size capacity)
{
  // realloc leaves the old block alone when it fails, so _data is replaced only after the check
  // and the buffer survives the exception unchanged. capacity must not be 0, for which realloc may
  // answer null.
  auto data = static_cast<Byte*>(std::realloc(this->_data, capacity));
  if (!data)
    throw std::bad_alloc();
  this->_data = data;
  this->_capacity = capacity;
}

// From the small capacity up, sizes double until the doubling limit and then grow by half: 1000
// becomes 2000 or 1500, depending on the side of the limit it falls. The result is never below
// size, even when capped at size_max.
Buffer::Size Buffer::next_capacity(Size size)
{
  if (size < limits::buffer_small_capacity)
    return limits::buffer_small_capacity;
  std::uint64_t const n = size;
  std::uint64_t const grown =
    size < limits::buffer_doubling_limit ? 2 * n : n + n / 2;
  return grown > size_max ? size_max : static_cast<Size>(grown);
}

// Never gives storage back: a smaller size keeps the capacity, which AppendStreamBuffer relies on
// when it grows the buffer and resets the size. Bytes gained by growing are uninitialised.
void Buffer::size(Size size)
{
  if (this->_capacity < size)
    this->_reallocate(next_capacity(size));
  this->_size = size;
}

// Sets the capacity without growth slack and cuts off content that no longer fits. The size
// changes after the reallocation, so a failed one changes nothing.
void Buffer::capacity(Size capacity)
{
  Size const c = std::max(capacity, limits::buffer_minimum_capacity);
  this->_reallocate(c);
  this->_size = std::min(this->_size, c);
}

void Buffer::_append_growing(const void* data, Size size)
{
  VIMO_ASSERT(data != nullptr || size == 0);
  if (size == 0)
    return;
  Size const old = this->_size;
  // Added in 64 bits, as a sum in Size could wrap and pass the test.
  if (std::uint64_t(old) + size > size_max)
    throw std::length_error(format_string(
      "appending %s bytes to a buffer of %s would exceed %s", size, old,
      size_max));
  auto const p = static_cast<const Byte*>(data);
  // Appending (part of) the buffer to itself: the growth may move the
  // storage, so find the bytes again by their offset.
  bool const inside = this->_data && p >= this->_data &&
                      p < this->_data + this->_capacity;
  // If the buffer holds "abcd" and is given its own data + 1 with size 2, offset 1 finds "bc" in
  // the new storage and the result is "abcdbc".
  std::size_t const offset = inside ? p - this->_data : 0;
  this->size(old + size);
  // memmove, because a source inside the buffer may reach into the area being written.
  std::memmove(this->_data + old, inside ? this->_data + offset : p, size);
}

void Buffer::shrink_to_fit()
{
  Size const c = std::max(this->_size, limits::buffer_minimum_capacity);
  if (this->_capacity > c)
    this->_reallocate(c);
}

Buffer::Released Buffer::release()
{
  // Allocated before anything is handed over, so a failure leaves the buffer as it was; afterwards
  // the buffer is empty and usable again.
  auto fresh = static_cast<Byte*>(std::malloc(limits::buffer_minimum_capacity));
  if (!fresh)
    throw std::bad_alloc();
  Released result(std::unique_ptr<Byte, Deleter>(this->_data), this->_size);
  this->_data = fresh;
  this->_size = 0;
  this->_capacity = limits::buffer_minimum_capacity;
  return result;
}

Byte& Buffer::operator[](Size i)
{
  VIMO_ASSERT_MSG(i < this->_size, "index i (%s) is not below size (%s)", i,
                  this->_size);
  return this->_data[i];
}

Byte Buffer::operator[](Size i) const
{
  VIMO_ASSERT_MSG(i < this->_size, "index i (%s) is not below size (%s)", i,
                  this->_size);
  return this->_data[i];
}

std::string Buffer::string() const
{
  return ReadOnlyWeakBuffer(*this).string();
}

bool Buffer::operator==(ReadOnlyWeakBuffer other) const
{
  return equal(*this, other);
}

bool Buffer::operator<(const Buffer& other) const
{
  return less(*this, other);
}

AppendStreamBuffer* Buffer::ostreambuf()
{
  return new AppendStreamBuffer(*this);
}

StreamBuffer* Buffer::istreambuf() const
{
  return new ReadOnlyStreamBuffer<Buffer>(*this);
}

void Buffer::dump(Size margin) const
{
  dump_view(*this, margin, &this->_capacity);
}

/*-------------.
| Byte output  |
`-------------*/

std::ostream& operator<<(std::ostream& out, ReadOnlyWeakBuffer view)
{
  // Bytes are printed as text when enough of them are printable ASCII, otherwise, or under
  // std::hex, as hex. std::fixed serves as the request to abbreviate long views.
  auto const flags = out.flags();
  std::size_t printable = 0;
  for (Byte b : view)
    if (b >= 0x20 && b <= 0x7e)
      ++printable;
  std::ios state(nullptr);
  state.copyfmt(out);
  SafeFinally restore([&] { out.copyfmt(state); });
  // One value, not three: a width set for it must not pad the separator.
  out.width(0);
  // The empty check avoids dividing by zero; an empty view prints nothing, or just the prefix
  // under std::hex.
  bool const as_hex =
    (flags & std::ios_base::basefield) == std::ios_base::hex ||
    (!view.empty() && double(printable) / view.size() < limits::printable_ratio);
  if ((flags & std::ios_base::fixed) && view.size() > limits::abbreviate_above)
  {
    // Signed, because -part is passed as a position counted from the end. In hex, both parts carry
    // their own 0x.
    int const part = limits::abbreviated_part;
    print_part(out, view.range(0, part), as_hex);
    out << abbreviation;
    print_part(out, view.range(-part), as_hex);
  }
  else
    print_part(out, view, as_hex);
  return out;
}

std::ostream& operator<<(std::ostream& out, const WeakBuffer& view)
{
  return out << ReadOnlyWeakBuffer(view);
}

std::ostream& operator<<(std::ostream& out, const Buffer& buffer)
{
  return out << ReadOnlyWeakBuffer(buffer);
}

} // namespace vimo
