#pragma once
// Byte strings of the support library: an owning, growable Buffer and the
// non-owning views WeakBuffer and ReadOnlyWeakBuffer.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>

namespace vimo {

using Byte = std::uint8_t;

class Buffer;
class WeakBuffer;

/// ReadOnlyWeakBuffer is a view of constant bytes that live elsewhere; it is
/// valid only while those bytes live.
class ReadOnlyWeakBuffer {
 public:
  using Size = std::uint32_t;

  ReadOnlyWeakBuffer();
  ReadOnlyWeakBuffer(const Byte* data, Size size);
  ReadOnlyWeakBuffer(const char* data, Size size);
  ReadOnlyWeakBuffer(const Buffer& buffer);
  /// Views strings up to 4 GiB - 1 bytes; a longer string is a contract
  /// violation.
  ReadOnlyWeakBuffer(const std::string& text);
  ReadOnlyWeakBuffer(const char* text);

  Size size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Byte* data() const { return data_; }
  const Byte* begin() const { return data_; }
  const Byte* end() const { return data_ + size_; }
  Byte operator[](Size i) const;
  std::string string() const;
  std::size_t hash() const;
  /// The bytes from start to end; negative bounds count from the end.
  ReadOnlyWeakBuffer range(int start, int end) const;
  ReadOnlyWeakBuffer range(int start) const;
  bool operator==(ReadOnlyWeakBuffer other) const;
  bool operator!=(ReadOnlyWeakBuffer other) const { return !(*this == other); }
  /// Shorter views are smaller whatever their bytes; equal sizes compare
  /// bytewise as unsigned values.
  bool operator<(ReadOnlyWeakBuffer other) const;
  /// Writes a diagnostic dump to the standard output.
  void dump(Size margin = 0) const;

 private:
  Size size_;
  const Byte* data_;
};

/// WeakBuffer is a view of writable bytes that live elsewhere.
class WeakBuffer {
 public:
  using Size = std::uint32_t;

  WeakBuffer();
  WeakBuffer(Byte* data, Size size);
  WeakBuffer(char* data, Size size);
  WeakBuffer(Buffer& buffer);
  WeakBuffer(std::string& text);

  operator ReadOnlyWeakBuffer() const { return {data_, size_}; }
  Size size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Byte* data() const { return data_; }
  Byte* begin() const { return data_; }
  Byte* end() const { return data_ + size_; }
  Byte& operator[](Size i) const;
  std::string string() const;
  std::size_t hash() const;
  WeakBuffer range(int start, int end) const;
  WeakBuffer range(int start) const;
  bool operator==(ReadOnlyWeakBuffer other) const;
  bool operator!=(ReadOnlyWeakBuffer other) const { return !(*this == other); }
  bool operator<(ReadOnlyWeakBuffer other) const;
  void dump(Size margin = 0) const;

 private:
  Size size_;
  Byte* data_;
};

/// Buffer is an owned, growable block of bytes obtained from the C
/// allocator. Sizes are 32-bit: arithmetic that would pass 4 GiB - 1 raises
/// std::length_error, and a failed allocation std::bad_alloc with the buffer
/// left as it was.
///
///   vimo::Buffer b("abc", 3);
///   b.append("def", 3);       // b.string() == "abcdef"
class Buffer {
 public:
  using Size = std::uint32_t;
  struct Deleter {
    void operator()(Byte* p) const { std::free(p); }
  };
  using Released = std::pair<std::unique_ptr<Byte, Deleter>, Size>;
  /// Tag of the constructor that allocates nothing.
  struct Null {};

  Buffer();
  explicit Buffer(Size size);
  Buffer(const void* data, Size size);
  explicit Buffer(ReadOnlyWeakBuffer view);
  Buffer(const Buffer& other);
  Buffer(Buffer&& other) noexcept;
  /// Leaves the buffer without storage (size and capacity 0).
  explicit Buffer(Null);
  Buffer& operator=(Buffer&& other) noexcept;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();

  Size size() const { return size_; }
  /// Sets the size, growing the storage by next_capacity when needed; added
  /// bytes are uninitialised and shrinking keeps the storage.
  void size(Size size);
  Size capacity() const { return capacity_; }
  /// Sets the capacity to exactly max(capacity, 4), cutting the size to it.
  void capacity(Size capacity);
  /// Appends a copy of the bytes; they may lie inside this buffer.
  void append(const void* data, Size size) {
    // Inline when the bytes fit: no reallocation, so a source inside this
    // buffer stays where it is. A single byte, the commonest small append,
    // is stored without the library call.
    if (data && size <= capacity_ - size_) {
      if (size == 1)
        data_[size_] = *static_cast<const Byte*>(data);
      else
        std::memmove(data_ + size_, data, size);
      size_ += size;
    } else
      append_growing(data, size);
  }
  void append(ReadOnlyWeakBuffer view) { append(view.data(), view.size()); }
  void clear() { size_ = 0; }
  void shrink_to_fit();
  /// Caller owns the result; the buffer is left empty with fresh storage.
  [[nodiscard]] Released release();

  bool empty() const { return size_ == 0; }
  Byte* data() { return data_; }
  const Byte* data() const { return data_; }
  Byte* begin() { return data_; }
  const Byte* begin() const { return data_; }
  Byte* end() { return data_ + size_; }
  const Byte* end() const { return data_ + size_; }
  Byte& operator[](Size i);
  Byte operator[](Size i) const;
  std::string string() const;

  /// The growth rule: 32 below 32, doubling below 4096, then growing by half,
  /// never past the largest size.
  static Size next_capacity(Size size);

  bool operator==(ReadOnlyWeakBuffer other) const;
  bool operator!=(ReadOnlyWeakBuffer other) const { return !(*this == other); }
  bool operator<(const Buffer& other) const;

  void dump(Size margin = 0) const;

 private:
  void reallocate(Size capacity);
  void append_growing(const void* data, Size count);

  Size size_;
  Size capacity_;
  Byte* data_;
};

/// Prints the bytes as text when they are mostly printable, else as "0x"
/// and hexadecimal; std::ios::hex forces hexadecimal and std::ios::fixed
/// abbreviates views longer than 20 bytes. The stream's format is kept.
std::ostream& operator<<(std::ostream& out, ReadOnlyWeakBuffer view);
std::ostream& operator<<(std::ostream& out, const WeakBuffer& view);
std::ostream& operator<<(std::ostream& out, const Buffer& buffer);

/// The library-wide indentation unit of diagnostic dumps.
const extern char* const dump_indentation;

}  // namespace vimo

namespace std {
template <>
struct hash<vimo::ReadOnlyWeakBuffer> {
  size_t operator()(vimo::ReadOnlyWeakBuffer v) const { return v.hash(); }
};
template <>
struct hash<vimo::WeakBuffer> {
  size_t operator()(const vimo::WeakBuffer& v) const { return v.hash(); }
};
}  // namespace std
