#pragma once
// Three-part version numbers.

#include <cstdint>
#include <ostream>

#include "vimo/core/printable.hh"

// glibc's <sys/sysmacros.h> defines these as macros.
#undef major
#undef minor

namespace vimo {
namespace serialization {
class Serializer;
}

/// Version is a three-part version number that prints as "1.2.3" and
/// compares component by component.
class Version : public Printable {
 public:
  Version() = default;
  Version(std::uint8_t major, std::uint8_t minor, std::uint8_t third)
      : major(major), minor(minor), third(third) {}

  bool operator==(const Version& other) const { return key() == other.key(); }
  bool operator!=(const Version& other) const { return !(*this == other); }
  bool operator<(const Version& other) const { return key() < other.key(); }
  bool operator>(const Version& other) const { return other < *this; }
  bool operator<=(const Version& other) const { return !(other < *this); }
  bool operator>=(const Version& other) const { return !(*this < other); }

  void print(std::ostream& out) const override;

  /// Lists the three components as fields "major", "minor" and "third".
  void serialize(serialization::Serializer& serializer);

  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::uint8_t third = 0;

 private:
  std::uint32_t key() const {
    return std::uint32_t{major} << 16 | std::uint32_t{minor} << 8 | third;
  }
};

}  // namespace vimo
