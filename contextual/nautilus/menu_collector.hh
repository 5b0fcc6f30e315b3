#pragma once
// The handler's menu as a list of entries the file-manager glue turns into
// its own menu items.

#include <string>
#include <vector>

#include "contextual/platform/shell.hh"

namespace vorn {
namespace contextual {
namespace nautilus {

/// MenuCollector keeps the entries a handler inserts, in menu order.
class MenuCollector final : public platform::Menu {
 public:
  struct Entry {
    bool separator = false;
    unsigned id = 0;
    std::string text;  ///< with the handler's mnemonic marks
  };

  int insert_item(unsigned position, const platform::MenuItemInfo& item) override;

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

/// `text` without its mnemonic marks, as a label shows it: "&Send" gives
/// "Send", "&&" a single '&'.
std::string menu_label(const std::string& text);

}  // namespace nautilus
}  // namespace contextual
}  // namespace vorn
