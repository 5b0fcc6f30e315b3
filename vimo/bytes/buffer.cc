/*
 * Views pair a 32-bit size with a pointer and own nothing, while Buffer manages one block from the
 * C allocator. The const and writable views and Buffer share the file-local helpers for comparing,
 * slicing and dumping, so they follow the same rules. Growth runs from append through
 * append_growing to size, which asks next_capacity how much to take and reallocate to get it. Any
 * growth may move the block, which invalidates views and pointers taken earlier.
 */
#include "vimo/bytes/buffer.hh"

#include <cstring>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <new>
#include <stdexcept>

#include "vimo/bytes/hex_digits.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"
#include "vimo/limits.hh"

VIMO_LOG_COMPONENT("vimo.Buffer");

namespace vimo {

const char* const dump_indentation = "  ";

namespace {

constexpr Buffer::Size size_max = std::numeric_limits<Buffer::Size>::max();
constexpr char hex_prefix[] = "0x";
constexpr char abbreviation[] = "...";

// Views count in 32 bits but strings in size_t, so a longer string is refused here rather than cut
// to its low 32 bits by the cast.
Buffer::Size checked_size(std::size_t size) {
  if (size > size_max)
    throw std::length_error(format_string("byte view of %s bytes exceeds %s", size, size_max));
  return static_cast<Buffer::Size>(size);
}

// The size test comes first because it bounds memcmp. Empty views skip the call, since their data
// may be null and memcmp does not accept null even for zero bytes.
bool equal(ReadOnlyWeakBuffer a, ReadOnlyWeakBuffer b) {
  return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// Size decides before content, so "b" sorts below "aa" although its byte is larger. Neither of two
// views is less exactly when equal() holds, which ordered containers rely on.
bool less(ReadOnlyWeakBuffer a, ReadOnlyWeakBuffer b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a.size() != 0 && std::memcmp(a.data(), b.data(), a.size()) < 0;
}

// With size 10, (2, -1) becomes s = 2 and e = 9, a view of 7 bytes. An end of 0 means offset 0 and
// not the end of the view, so (-3, 0) fails the start-above-end check.
ReadOnlyWeakBuffer range_of(ReadOnlyWeakBuffer view, int start, int end) {
  // Signed arithmetic on 64 bits: sizes above 2 GiB stay comparable.
  const std::int64_t size = view.size();
  std::int64_t s = start;
  std::int64_t e = end;
  if (s < 0) s += size;
  if (e < 0) e += size;
  VIMO_ASSERT_MSG(0 <= s, "range start %s is before the view", s);
  VIMO_ASSERT_MSG(s <= e, "range start %s is above its end %s", s, e);
  VIMO_ASSERT_MSG(e <= size, "range end %s is above the size %s", e, size);
  return {view.data() + s, static_cast<Buffer::Size>(e - s)};
}

// The capacity pointer is null for plain views, which have none to show; Buffer passes its own.
void dump_view(ReadOnlyWeakBuffer view, Buffer::Size margin, const Buffer::Size* capacity) {
  std::ostream& out = std::cout;
  const std::string pad(margin, ' ');
  out << pad << "[Buffer   data=   " << static_cast<const void*>(view.data())
      << ", size=" << view.size();
  if (capacity) out << ", capacity=" << *capacity;
  out << "]" << std::endl;
  // Narrow margins get the width's share of bytes; one that leaves no room
  // still shows one byte per line rather than none.
  const Buffer::Size unit = std::strlen(dump_indentation);
  // The width left after margin and indentation is halved because a byte prints as two hex digits.
  // The comparison must guard the subtraction: the operands are unsigned, and a wide margin would
  // wrap to a huge count.
  Buffer::Size per_line =
      margin + unit < limits::dump_width ? (limits::dump_width - unit - margin) / 2 : 0;
  if (per_line == 0) per_line = 1;
  std::string line;
  for (Buffer::Size i = 0; i < view.size(); i += per_line) {
    const Buffer::Size n = std::min(per_line, view.size() - i);
    line = pad;
    line += dump_indentation;
    hex::append_digits(view.data() + i, n, line);
    out << line << std::endl;
  }
}

// Text goes out through write with an explicit length, so zero bytes do not end it. Each hex part
// gets its own prefix, so an abbreviated view shows "0x" on both sides of the dots.
void print_part(std::ostream& out, ReadOnlyWeakBuffer part, bool as_hex) {
  if (as_hex) {
    std::string digits;
    hex::append_digits(part.data(), part.size(), digits);
    out << hex_prefix << digits;
  } else
    out.write(reinterpret_cast<const char*>(part.data()), part.size());
}

}  // namespace

ReadOnlyWeakBuffer::ReadOnlyWeakBuffer() : size_(0), data_(nullptr) {}

ReadOnlyWeakBuffer::ReadOnlyWeakBuffer(const Byte* data, Size size) : size_(size), data_(data) {}

ReadOnlyWeakBuffer::ReadOnlyWeakBuffer(const char* data, Size size)
    : size_(size), data_(reinterpret_cast<const Byte*>(data)) {}

ReadOnlyWeakBuffer::ReadOnlyWeakBuffer(const Buffer& buffer)
    : size_(buffer.size()), data_(buffer.data()) {}

ReadOnlyWeakBuffer::ReadOnlyWeakBuffer(const std::string& text)
    : size_(checked_size(text.size())), data_(reinterpret_cast<const Byte*>(text.data())) {}

ReadOnlyWeakBuffer::ReadOnlyWeakBuffer(const char* text)
    : size_(checked_size(std::strlen(text))), data_(reinterpret_cast<const Byte*>(text)) {}

Byte ReadOnlyWeakBuffer::operator[](Size i) const {
  VIMO_ASSERT_MSG(i < size_, "index i (%s) is not below size (%s)", i, size_);
  return data_[i];
}

std::string ReadOnlyWeakBuffer::string() const {
  return std::string(reinterpret_cast<const char*>(data_), size_);
}

// Hashes a temporary string copy, so views with equal bytes hash alike wherever the bytes live, at
// the cost of a copy per call.
std::size_t ReadOnlyWeakBuffer::hash() const { return std::hash<std::string>()(string()); }

ReadOnlyWeakBuffer ReadOnlyWeakBuffer::range(int start, int end) const {
  return range_of(*this, start, end);
}

ReadOnlyWeakBuffer ReadOnlyWeakBuffer::range(int start) const {
  // The size itself as end: "start alone" reaches the last byte even for
  // views above 2 GiB.
  std::int64_t s = start < 0 ? std::int64_t(start) + size_ : start;
  // A start equal to the size is allowed and gives an empty view. With size 10, start -3 becomes 7
  // and yields the last 3 bytes.
  VIMO_ASSERT_MSG(0 <= s && s <= size_, "range start %s is outside size %s", s, size_);
  return {data_ + s, static_cast<Size>(size_ - s)};
}

bool ReadOnlyWeakBuffer::operator==(ReadOnlyWeakBuffer other) const { return equal(*this, other); }

bool ReadOnlyWeakBuffer::operator<(ReadOnlyWeakBuffer other) const { return less(*this, other); }

void ReadOnlyWeakBuffer::dump(Size margin) const { dump_view(*this, margin, nullptr); }

WeakBuffer::WeakBuffer() : size_(0), data_(nullptr) {}

WeakBuffer::WeakBuffer(Byte* data, Size size) : size_(size), data_(data) {}

WeakBuffer::WeakBuffer(char* data, Size size) : size_(size), data_(reinterpret_cast<Byte*>(data)) {}

WeakBuffer::WeakBuffer(Buffer& buffer) : size_(buffer.size()), data_(buffer.data()) {}

// Taking the address of the first character gives a writable pointer, and for an empty string it
// points at the terminator. The view goes stale when the string reallocates.
WeakBuffer::WeakBuffer(std::string& text)
    : size_(checked_size(text.size())), data_(reinterpret_cast<Byte*>(&text[0])) {}

Byte& WeakBuffer::operator[](Size i) const {
  VIMO_ASSERT_MSG(i < size_, "index i (%s) is not below size (%s)", i, size_);
  return data_[i];
}

std::string WeakBuffer::string() const { return ReadOnlyWeakBuffer(*this).string(); }

std::size_t WeakBuffer::hash() const { return ReadOnlyWeakBuffer(*this).hash(); }

// The const_cast only restores what the conversion to a read-only view took away: this view was
// built over writable bytes.
WeakBuffer WeakBuffer::range(int start, int end) const {
  auto r = range_of(*this, start, end);
  return {const_cast<Byte*>(r.data()), r.size()};
}

WeakBuffer WeakBuffer::range(int start) const {
  auto r = ReadOnlyWeakBuffer(*this).range(start);
  return {const_cast<Byte*>(r.data()), r.size()};
}

bool WeakBuffer::operator==(ReadOnlyWeakBuffer other) const { return equal(*this, other); }

bool WeakBuffer::operator<(ReadOnlyWeakBuffer other) const { return less(*this, other); }

void WeakBuffer::dump(Size margin) const { dump_view(*this, margin, nullptr); }

Buffer::Buffer() : size_(0), capacity_(0), data_(nullptr) {
  reallocate(limits::buffer_minimum_capacity);
}

Buffer::Buffer(Size size) : size_(0), capacity_(0), data_(nullptr) {
  // An exact allocation; malloc(0) may answer null, so take at least one.
  data_ = static_cast<Byte*>(std::malloc(size ? size : 1));
  if (!data_) throw std::bad_alloc();
  size_ = size;
  capacity_ = size;
}

// Non-empty input starts from capacity 0 and takes the growth path, so 3 bytes end up with
// capacity 32, whereas Buffer(Size) allocates exactly. Empty input skips append and still gets
// storage.
Buffer::Buffer(const void* data, Size size) : size_(0), capacity_(0), data_(nullptr) {
  if (size == 0)
    reallocate(limits::buffer_minimum_capacity);
  else
    append(data, size);
}

Buffer::Buffer(ReadOnlyWeakBuffer view) : Buffer(view.data(), view.size()) {}

// The copy is sized to the content and does not inherit spare capacity.
Buffer::Buffer(const Buffer& other) : Buffer(other.size()) {
  if (other.size_) std::memcpy(data_, other.data_, other.size_);
}

// The members are cleared first because the assignment frees data_, which must be null or a valid
// block by then.
Buffer::Buffer(Buffer&& other) noexcept : size_(0), capacity_(0), data_(nullptr) {
  *this = std::move(other);
}

Buffer::Buffer(Null) : size_(0), capacity_(0), data_(nullptr) {}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
  // Without this test a self-move would free the block and then keep using it.
  if (this == &other) return *this;
  std::free(data_);
  size_ = other.size_;
  capacity_ = other.capacity_;
  data_ = other.data_;
  // The source stays usable. Should the small allocation fail it is left
  // without storage, like a null buffer, which every operation handles.
  other.data_ = static_cast<Byte*>(std::malloc(limits::buffer_minimum_capacity));
  other.size_ = 0;
  other.capacity_ = other.data_ ? limits::buffer_minimum_capacity : 0;
  return *this;
}

// Freeing null is harmless, so a buffer without storage needs no special case. Whatever data_
// holds must come from malloc or realloc.
Buffer::~Buffer() { std::free(data_); }

// The result is checked before data_ is overwritten: a failed realloc leaves the old block valid,
// so the buffer stays intact. A null data_ makes realloc act as malloc. Callers adjust size_
// themselves when they cut the capacity below it.
void Buffer::reallocate(Size capacity) {
  auto data = static_cast<Byte*>(std::realloc(data_, capacity));
  if (!data) throw std::bad_alloc();
  data_ = data;
  capacity_ = capacity;
}

Buffer::Size Buffer::next_capacity(Size size) {
  if (size < limits::buffer_small_capacity) return limits::buffer_small_capacity;
  const std::uint64_t n = size;
  // Computed in 64 bits so the growth cannot wrap. A request for 100 gives 200 and one for 4096
  // gives 6144; 3,000,000,000 would give 4,500,000,000 and is clamped to 4,294,967,295.
  const std::uint64_t grown = size < limits::buffer_doubling_limit ? 2 * n : n + n / 2;
  return grown > size_max ? size_max : static_cast<Size>(grown);
}

// Growth is based on the requested size, not the old capacity: at capacity 32, asking for 33
// allocates 66. size_ changes last, so a failed allocation leaves it as it was.
void Buffer::size(Size size) {
  if (capacity_ < size) reallocate(next_capacity(size));
  size_ = size;
}

void Buffer::capacity(Size capacity) {
  const Size c = std::max(capacity, limits::buffer_minimum_capacity);
  reallocate(c);
  size_ = std::min(size_, c);
}

// Slow path of append, reached when the bytes do not fit or the pointer is null. A null pointer is
// accepted with a count of zero.
void Buffer::append_growing(const void* data, Size count) {
  VIMO_ASSERT(data != nullptr || count == 0);
  if (count == 0) return;
  const Size old = size_;
  if (std::uint64_t(old) + count > size_max)
    throw std::length_error(format_string("appending %s bytes to a buffer of %s would exceed %s",
                                          count, old, size_max));
  const auto p = static_cast<const Byte*>(data);
  // Appending (part of) the buffer to itself: the growth may move the
  // storage, so find the bytes again by their offset.
  const bool inside = data_ && p >= data_ && p < data_ + capacity_;
  const std::size_t offset = inside ? p - data_ : 0;
  size(old + count);
  std::memmove(data_ + old, inside ? data_ + offset : p, count);
}

// Reallocates only downwards and keeps the minimum capacity, so an empty buffer does not ask
// realloc for zero bytes.
void Buffer::shrink_to_fit() {
  const Size c = std::max(size_, limits::buffer_minimum_capacity);
  if (capacity_ > c) reallocate(c);
}

Buffer::Released Buffer::release() {
  // The replacement is allocated before anything is handed over, so a failure here throws with the
  // buffer unchanged.
  auto fresh = static_cast<Byte*>(std::malloc(limits::buffer_minimum_capacity));
  if (!fresh) throw std::bad_alloc();
  Released result(std::unique_ptr<Byte, Deleter>(data_), size_);
  data_ = fresh;
  size_ = 0;
  capacity_ = limits::buffer_minimum_capacity;
  return result;
}

Byte& Buffer::operator[](Size i) {
  VIMO_ASSERT_MSG(i < size_, "index i (%s) is not below size (%s)", i, size_);
  return data_[i];
}

Byte Buffer::operator[](Size i) const {
  VIMO_ASSERT_MSG(i < size_, "index i (%s) is not below size (%s)", i, size_);
  return data_[i];
}

std::string Buffer::string() const { return ReadOnlyWeakBuffer(*this).string(); }

bool Buffer::operator==(ReadOnlyWeakBuffer other) const { return equal(*this, other); }

bool Buffer::operator<(const Buffer& other) const { return less(*this, other); }

void Buffer::dump(Size margin) const { dump_view(*this, margin, &capacity_); }

std::ostream& operator<<(std::ostream& out, ReadOnlyWeakBuffer view) {
  const auto flags = out.flags();
  std::size_t printable = 0;
  for (Byte b : view)
    if (b >= 0x20 && b <= 0x7e) ++printable;
  std::ios state(nullptr);
  state.copyfmt(out);
  SafeFinally restore([&] { out.copyfmt(state); });
  // One value, not three: a width set for it must not pad the separator.
  out.width(0);
  // The format is chosen once from the whole view, so both halves of an abbreviated one agree. The
  // emptiness test avoids dividing zero by zero; an empty view prints nothing unless hex is
  // forced, which gives a bare "0x".
  const bool as_hex = (flags & std::ios_base::basefield) == std::ios_base::hex ||
                      (!view.empty() && double(printable) / view.size() < limits::printable_ratio);
  if ((flags & std::ios_base::fixed) && view.size() > limits::abbreviate_above) {
    const int part = limits::abbreviated_part;
    print_part(out, view.range(0, part), as_hex);
    out << abbreviation;
    print_part(out, view.range(-part), as_hex);
  } else
    print_part(out, view, as_hex);
  return out;
}

std::ostream& operator<<(std::ostream& out, const WeakBuffer& view) {
  return out << ReadOnlyWeakBuffer(view);
}

std::ostream& operator<<(std::ostream& out, const Buffer& buffer) {
  return out << ReadOnlyWeakBuffer(buffer);
}

}  // namespace vimo
