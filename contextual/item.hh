#pragma once
// The handler's menu entries.

#include <iosfwd>
#include <map>

namespace vorn {
namespace contextual {

/// Action is what a menu entry does.
enum class Action : int {
  get_a_link = 0,  ///< start the client with "--link" and the paths
  send = 1,        ///< start the client with "--add" and the paths
  null = 2,        ///< nothing: the result of a verb that was not found
};

/// Item is one menu entry. Every text is a constant with static lifetime;
/// the wide and narrow forms hold the same characters.
struct Item {
  Action action;
  const wchar_t* text_wide;
  const char* text;
  const char* verb;
  const char* help;
  const char* name;
  const wchar_t* verb_wide;
  const wchar_t* help_wide;
  const wchar_t* name_wide;
};

/// The entries by command offset: 0 copies a link, 1 sends.
std::map<int, Item> menu_items();

/// "Item(name: <name>, verb: <verb>, help: <help>)"; a null text prints as
/// an empty one.
std::ostream& operator<<(std::ostream& out, const Item& item);
/// "get a link", "send", "null"; another value prints nothing.
std::ostream& operator<<(std::ostream& out, Action action);

}  // namespace contextual
}  // namespace vorn
