#pragma once
// The 16-bit version that opens every versioned object of the binary format.
#include <cstdint>
#include <ostream>

#include "vimo/core/printable.hh"

namespace vimo {
namespace serialization {

/// VersionTag is a printable 16-bit version number; it prints as decimal.
class VersionTag : public Printable {
 public:
  VersionTag() = default;
  explicit VersionTag(std::uint16_t value) : value(value) {}
  void print(std::ostream& out) const override;
  bool operator==(const VersionTag& other) const { return value == other.value; }
  bool operator!=(const VersionTag& other) const { return value != other.value; }

  std::uint16_t value = 0;
};

}  // namespace serialization
}  // namespace vimo
