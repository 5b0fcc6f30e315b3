#include "vimo/ids/uuid.hh"

#include <sys/random.h>
#include <cerrno>
#include <cstring>

#include "vimo/bytes/hex.hh"
#include "vimo/core/format.hh"

namespace vimo {

namespace {

int digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

UUID::ParseError::ParseError(const std::string& text)
    : Error(format_string("invalid UUID: \"%s\"", text)), text_(text) {}

UUID::UUID() : boost::uuids::uuid() { std::memset(data, 0, sizeof(data)); }

UUID::UUID(const boost::uuids::uuid& bytes) : boost::uuids::uuid(bytes) {}

UUID::UUID(const std::string& text) : UUID() {
  if (!text.empty()) parse(text);
}

void UUID::parse(const std::string& text) {
  std::size_t i = 0;
  auto next = [&]() -> char {
    if (i >= text.size()) throw ParseError(text);
    return text[i++];
  };
  const bool braced = !text.empty() && text[0] == '{';
  if (braced) ++i;
  bool dashes = false;
  for (int byte = 0; byte < 16; ++byte) {
    if (byte == 4) {
      dashes = i < text.size() && text[i] == '-';
      if (dashes) ++i;
    } else if (dashes && (byte == 6 || byte == 8 || byte == 10)) {
      if (next() != '-') throw ParseError(text);
    }
    const int high = digit(next());
    const int low = digit(next());
    if (high < 0 || low < 0) throw ParseError(text);
    data[byte] = std::uint8_t(high << 4 | low);
  }
  if (braced && next() != '}') throw ParseError(text);
}

UUID UUID::random() {
  UUID result;
  std::size_t got = 0;
  while (got < sizeof(result.data)) {
    const ssize_t n = ::getrandom(result.data + got, sizeof(result.data) - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(format_string("the system's random source failed: %s", std::strerror(errno)));
    }
    got += std::size_t(n);
  }
  result.data[8] = (result.data[8] & 0xBF) | 0x80;
  result.data[6] = (result.data[6] & 0x4F) | 0x40;
  return result;
}

std::string UUID::to_string() const {
  const std::string digits = hex::encode(ReadOnlyWeakBuffer(data, 16));
  return digits.substr(0, 8) + '-' + digits.substr(8, 4) + '-' + digits.substr(12, 4) + '-' +
         digits.substr(16, 4) + '-' + digits.substr(20);
}

void UUID::print(std::ostream& out) const { out << to_string(); }

std::string to_string(const UUID& uuid) { return uuid.to_string(); }

}  // namespace vimo
