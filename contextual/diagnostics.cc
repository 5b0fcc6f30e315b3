/*
 * Prints menu records and identifiers as text, restoring the stream's format flags so that the
 * caller's later output keeps its own number base.
 */
#include "contextual/diagnostics.hh"

#include <ostream>

namespace vorn {
namespace contextual {

std::ostream& operator<<(std::ostream& out, const MenuInfo& info) {
  const auto flags = out.flags();
  out << "MenuInfo("
      << "index: " << std::dec << info.index << ", "
      << "data: ";
  out.flags(flags);
  // Checked after the flags are restored; the text up to "data: " has already been written by
  // then.
  if (info.data == nullptr) {
    out.setstate(std::ios::badbit);
    return out;
  }
  return out << info.data << ")";
}

std::ostream& operator<<(std::ostream& out, const platform::GUID& guid) {
  const auto flags = out.flags();
  out << "{" << std::hex << std::nouppercase << guid.data1 << "-" << guid.data2 << "-" << guid.data3
      << "-"
      << "..."
      << "}";
  out.flags(flags);
  return out;
}

}  // namespace contextual
}  // namespace vorn
