#include "crypto/bytes.hh"

#include <cstring>
#include <ios>
#include <ostream>

#include <openssl/crypto.h>

#include "crypto/error.hh"
#include "crypto/limits.hh"
#include "vimo/format.hh"

namespace crypto {

namespace {

std::uint32_t checked_size(std::uint64_t size) {
  if (size > limits::bytes_max) throw Error(vimo::format_string("a byte string of %s bytes is too large", size));
  return static_cast<std::uint32_t>(size);
}

void print_hex(std::ostream& out, const unsigned char* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::size_t shown = size > limits::bytes_print_max ? limits::bytes_print_max : size;
  std::string text;
  text.reserve(shown * 2 + 32);
  for (std::size_t i = 0; i < shown; ++i) {
    text.push_back(digits[data[i] >> 4]);
    text.push_back(digits[data[i] & 15]);
  }
  if (shown < size) text += vimo::format_string("... (%s bytes)", size);
  out << '"' << text << '"';
}

}  // namespace

Bytes::Bytes() : data_(new unsigned char[4]), capacity_(4) {}

Bytes::Bytes(std::int64_t size) {
  if (size < 0) throw Error(vimo::format_string("a byte string of %s bytes is too large", size));
  size_ = capacity_ = checked_size(static_cast<std::uint64_t>(size));
  data_.reset(new unsigned char[capacity_ ? capacity_ : 1]);
}

Bytes::Bytes(const void* data, std::size_t size) : Bytes(static_cast<std::int64_t>(size)) {
  if (size) std::memcpy(data_.get(), data, size);
}

Bytes::Bytes(const std::string& text) : Bytes(text.data(), text.size()) {}

Bytes::Bytes(Blank) {}

Bytes::Bytes(const Bytes& other) : Bytes(other.data(), other.size()) {}

Bytes::Bytes(Bytes&& other) noexcept
    : data_(std::move(other.data_)), size_(other.size_), capacity_(other.capacity_) {
  other.size_ = other.capacity_ = 0;
}

Bytes& Bytes::operator=(const Bytes& other) {
  if (this != &other) *this = Bytes(other);
  return *this;
}

Bytes& Bytes::operator=(Bytes&& other) noexcept {
  data_ = std::move(other.data_);
  size_ = other.size_;
  capacity_ = other.capacity_;
  other.size_ = other.capacity_ = 0;
  return *this;
}

Bytes::~Bytes() = default;

void Bytes::resize(std::size_t size) {
  std::uint32_t wanted = checked_size(size);
  if (wanted > capacity_) {
    std::unique_ptr<unsigned char[]> grown(new unsigned char[wanted]);
    if (size_) std::memcpy(grown.get(), data_.get(), size_);
    if (data_) OPENSSL_cleanse(data_.get(), capacity_);
    data_ = std::move(grown);
    capacity_ = wanted;
  }
  size_ = wanted;
}

void Bytes::shrink_to_fit() {
  std::uint32_t target = size_ < 4 ? 4 : size_;
  if (!data_ || capacity_ <= target) return;
  std::unique_ptr<unsigned char[]> fitted(new unsigned char[target]);
  if (size_) std::memcpy(fitted.get(), data_.get(), size_);
  OPENSSL_cleanse(data_.get(), capacity_);
  data_ = std::move(fitted);
  capacity_ = target;
}

void Bytes::wipe() {
  if (data_) OPENSSL_cleanse(data_.get(), capacity_);
}

void Bytes::print(std::ostream& out) const { print_hex(out, data(), size()); }

BytesView::BytesView(const void* data, std::size_t size)
    : size_(checked_size(size)), data_(static_cast<const unsigned char*>(data)) {}

BytesView::~BytesView() = default;

void BytesView::print(std::ostream& out) const { print_hex(out, data(), size()); }

bool operator==(const BytesView& a, const BytesView& b) {
  if (a.size() != b.size()) return false;
  if (a.data() == b.data() || a.size() == 0) return true;
  return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

bool operator!=(const BytesView& a, const BytesView& b) { return !(a == b); }

bool operator<(const BytesView& a, const BytesView& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  if (a.data() == b.data() || a.size() == 0) return false;
  return std::memcmp(a.data(), b.data(), a.size()) < 0;
}

bool operator<=(const BytesView& a, const BytesView& b) { return !(b < a); }

}  // namespace crypto
