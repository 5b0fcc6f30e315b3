#pragma once
// What the binary fuzz targets read: the first input byte chooses a form
// (and whether the stream can tell its size), the rest is the stream.
// Forms that write back exactly what they read are written again and
// compared, so a reader that accepts bytes its writer would not make shows
// up as a crash too.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <openssl/bn.h>

#include "vimo/core/exception.hh"
#include "vimo/serialization/binary/file_set_form.hh"
#include "vimo/serialization/binary/standard_forms.hh"
#include "vimo/serialization/binary/streams/holders.hh"

namespace fuzz {

namespace vs = vimo::serialization;

/// Hands out its bytes a few at a time and refuses to seek, as a socket.
class UnseekableBuffer : public std::streambuf {
 public:
  UnseekableBuffer(const char* data, std::size_t size) : data_(data, size) {}

 protected:
  int_type underflow() override {
    if (position_ >= data_.size()) return traits_type::eof();
    std::size_t n = std::min<std::size_t>(7, data_.size() - position_);
    setg(&data_[position_], &data_[position_], &data_[position_] + n);
    position_ += n;
    return traits_type::to_int_type(data_[position_ - n]);
  }

 private:
  std::string data_;
  std::size_t position_ = 0;
};

template <class T>
void read_and_compare(vs::ObjectReader& in, const std::string& input, std::size_t start, bool exact,
                      bool armoured) {
  T object{};
  in.read_object(object);
  if (!exact || armoured) return;
  std::string again = vs::to_binary(object);
  if (input.compare(start, again.size(), again) != 0) std::abort();
}

inline void read_one(vs::ObjectReader& in, unsigned form, const std::string& input,
                     std::size_t start, bool armoured) {
  switch (form % 9) {
    case 0:
      read_and_compare<vimo::Buffer>(in, input, start, true, armoured);
      break;
    case 1:
      read_and_compare<vimo::Version>(in, input, start, false, armoured);
      break;
    case 2:
      read_and_compare<vs::FileSetForm>(in, input, start, true, armoured);
      break;
    case 3:
      read_and_compare<vs::PairList>(in, input, start, true, armoured);
      break;
    case 4:
      read_and_compare<std::vector<vimo::Buffer>>(in, input, start, true, armoured);
      break;
    case 5:
      read_and_compare<std::vector<std::vector<vs::PairList>>>(in, input, start, true, armoured);
      break;
    case 6: {
      std::string text;
      in.read(text);
      break;
    }
    case 7: {
      std::unique_ptr<BIGNUM, decltype(&BN_free)> number(BN_new(), BN_free);
      in.read(number.get());
      break;
    }
    case 8: {
      std::unique_ptr<vimo::Buffer> member;
      in.read_optional(member);
      break;
    }
  }
}

/// Reads from `data` with the encoding's reader; only the format's own
/// errors are expected, anything else escapes and is a finding.
template <class Reader>
void run(const std::uint8_t* data, std::size_t size, bool armoured) {
  if (size == 0) return;
  unsigned selector = data[0];
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (selector & 0x80) {
      UnseekableBuffer buffer(input.data(), input.size());
      std::istream in(&buffer);
      Reader reader(in);
      read_one(reader, selector & 0x7f, input, 0, armoured);
    } else {
      std::istringstream in(input);
      Reader reader(in);
      read_one(reader, selector, input, 0, armoured);
    }
  } catch (const vimo::Exception&) {
  }
}

}  // namespace fuzz
