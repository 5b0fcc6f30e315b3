/*
 * Turns byte blocks of any size into one continuous base64 text. Put joins each block to the 0 to
 * 2 bytes kept from the one before, encodes the whole groups into scratch_ and sends them with a
 * single write. Finish pads what is left, after which put takes no more bytes.
 */
#include "vimo/serialization/binary/streams/base64_writer.hh"

#include "vimo/bytes/exact_io.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"
#include "vimo/serialization/binary/streams/base64_alphabet.hh"

VIMO_LOG_COMPONENT("vimo.serialization.Base64Writer");

namespace vimo {
namespace serialization {

namespace {

// Splits 24 bits into four 6-bit indexes: bytes 77, 97, 110 become 19, 22, 5, 46, which the
// standard alphabet spells TWFu.
void encode_group(std::string& out, unsigned char b0, unsigned char b1, unsigned char b2) {
  out.push_back(base64_alphabet::encode(b0 >> 2));
  out.push_back(base64_alphabet::encode(((b0 & 3) << 4) | (b1 >> 4)));
  out.push_back(base64_alphabet::encode(((b1 & 15) << 2) | (b2 >> 6)));
  out.push_back(base64_alphabet::encode(b2 & 63));
}

}  // namespace

Base64Writer::Base64Writer(std::ostream& out) : out_(&out) {}

Base64Writer::~Base64Writer() {
  if (finished_) return;
  try {
    this->finish();
  } catch (const std::exception& e) {
    // Destroyed while another error is on its way, or the stream broke at
    // the very end: the text is incomplete either way, and a destructor
    // must not throw.
    VIMO_ERROR("cannot write the last base64 group: %s", e.what());
  }
}

void Base64Writer::put(const void* data, std::size_t size) {
  if (size == 0) return;
  VIMO_ASSERT(data != nullptr);
  VIMO_ASSERT_MSG(!finished_, "writing to a finished base64 writer");
  auto bytes = static_cast<const unsigned char*>(data);
  if (pending_.size() + size < 3) {
    pending_.append(reinterpret_cast<const char*>(bytes), size);
    return;
  }
  scratch_.clear();
  // With 2 bytes pending and 5 arriving, 7 / 3 * 4 reserves 8 characters for two groups, and 1
  // byte stays pending.
  scratch_.reserve((pending_.size() + size) / 3 * 4);
  if (!pending_.empty()) {
    // Not more than size, since the early return above leaves at least 3 bytes in total here.
    std::size_t taken = 3 - pending_.size();
    pending_.append(reinterpret_cast<const char*>(bytes), taken);
    encode_group(scratch_, pending_[0], pending_[1], pending_[2]);
    pending_.clear();
    bytes += taken;
    size -= taken;
  }
  for (; size >= 3; bytes += 3, size -= 3) encode_group(scratch_, bytes[0], bytes[1], bytes[2]);
  pending_.assign(reinterpret_cast<const char*>(bytes), size);
  write_exactly(*out_, scratch_.data(), static_cast<std::streamsize>(scratch_.size()));
}

void Base64Writer::finish() {
  if (finished_) return;
  // Set before the write, so that a finish that throws is not repeated by the destructor.
  finished_ = true;
  VIMO_ASSERT(pending_.size() <= 2);
  if (pending_.empty()) return;
  std::string group;
  auto b0 = static_cast<unsigned char>(pending_[0]);
  // The single byte 77 gives TQ==, and the two bytes 77, 97 give TWE=; the unused low bits of the
  // last index are zero.
  if (pending_.size() == 1) {
    group.push_back(base64_alphabet::encode(b0 >> 2));
    group.push_back(base64_alphabet::encode((b0 & 3) << 4));
    group.push_back(base64_alphabet::padding);
  } else {
    auto b1 = static_cast<unsigned char>(pending_[1]);
    group.push_back(base64_alphabet::encode(b0 >> 2));
    group.push_back(base64_alphabet::encode(((b0 & 3) << 4) | (b1 >> 4)));
    group.push_back(base64_alphabet::encode((b1 & 15) << 2));
  }
  group.push_back(base64_alphabet::padding);
  pending_.clear();
  write_exactly(*out_, group.data(), static_cast<std::streamsize>(group.size()));
}

}  // namespace serialization
}  // namespace vimo
