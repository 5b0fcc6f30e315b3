#pragma once
// Printed forms for diagnostics: identifiers and menu records.

#include <iosfwd>

#include "contextual/platform/com.hh"

namespace vorn {
namespace contextual {

/// MenuInfo is a diagnostic record of one menu position and its data.
struct MenuInfo {
  int index = 0;
  const char* data = nullptr;
};

/// "MenuInfo(index: <index>, data: <data>)"; a null `data` puts the stream
/// into its failed state in place of the text.
std::ostream& operator<<(std::ostream& out, const MenuInfo& info);

/// "{<data1>-<data2>-<data3>-...}", the numbers in lower-case hexadecimal
/// without padding.
std::ostream& operator<<(std::ostream& out, const platform::GUID& guid);

}  // namespace contextual
}  // namespace vorn
