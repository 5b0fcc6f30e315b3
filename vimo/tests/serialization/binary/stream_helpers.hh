#pragma once
// Test helpers: byte strings written as hexadecimal, and an input stream
// that cannot tell its size (as a socket cannot).
#include <cctype>
#include <cstdio>
#include <istream>
#include <streambuf>
#include <string>

namespace binary_test {

/// "00 01 ff" -> the three bytes; spaces are ignored.
inline std::string bytes(const std::string& hex) {
  std::string out;
  int high = -1;
  for (char c : hex) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

inline std::string hex(const std::string& data) {
  std::string out;
  char digits[4];
  for (unsigned char c : data) {
    std::snprintf(digits, sizeof(digits), out.empty() ? "%02x" : " %02x", c);
    out += digits;
  }
  return out;
}

/// A stream buffer over a copy of some bytes that refuses to seek, handing
/// them out a few at a time.
class UnseekableBuffer : public std::streambuf {
 public:
  explicit UnseekableBuffer(std::string data) : data_(std::move(data)) {}

 protected:
  int_type underflow() override {
    if (position_ >= data_.size()) return traits_type::eof();
    std::size_t n = std::min<std::size_t>(3, data_.size() - position_);
    char* begin = &data_[position_];
    setg(begin, begin, begin + n);
    position_ += n;
    return traits_type::to_int_type(*begin);
  }

 private:
  std::string data_;
  std::size_t position_ = 0;
};

class UnseekableStream : public std::istream {
 public:
  explicit UnseekableStream(std::string data) : std::istream(nullptr), buffer_(std::move(data)) {
    rdbuf(&buffer_);
  }

 private:
  UnseekableBuffer buffer_;
};

}  // namespace binary_test
