#include "contextual/nautilus/menu_collector.hh"

#include <algorithm>

namespace vorn {
namespace contextual {
namespace nautilus {

int MenuCollector::insert_item(unsigned position, const platform::MenuItemInfo& item) {
  Entry entry;
  entry.separator = (item.type & platform::MFT_SEPARATOR) != 0;
  entry.id = item.id;
  if ((item.mask & (platform::MIIM_STRING | platform::MIIM_TYPE)) != 0 && item.text != nullptr)
    entry.text = item.text;
  const auto at = std::min<std::size_t>(position, entries_.size());
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  return 0;
}

std::string menu_label(const std::string& text) {
  std::string label;
  label.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A mark shows the character after it, and "&&" a plain '&'.
    if (text[i] == '&' && ++i == text.size()) break;
    label += text[i];
  }
  return label;
}

}  // namespace nautilus
}  // namespace contextual
}  // namespace vorn
