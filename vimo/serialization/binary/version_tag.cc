/*
 * Streams the 16-bit value, widened to unsigned, with no label around it.
 */
#include "vimo/serialization/binary/version_tag.hh"

namespace vimo {
namespace serialization {

void VersionTag::print(std::ostream& out) const { out << static_cast<unsigned>(value); }

}  // namespace serialization
}  // namespace vimo
