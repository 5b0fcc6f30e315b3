/*
 * Supplies the fixed table of menu entries and the printed forms of entries and actions.
 */
#include "contextual/item.hh"

#include <ostream>

#include "contextual/texts.hh"

namespace vorn {
namespace contextual {

namespace {

// Streaming a null char pointer is not allowed, so null becomes an empty text.
const char* or_empty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

std::map<int, Item> menu_items() {
  using namespace texts;
  // Keys must start at 0, have no gaps and equal the Action values, since the handler uses offsets
  // as both. The texts follow the field order of Item; swapping two of the same type would still
  // compile.
  return {
      {0,
       {Action::get_a_link, link_text_wide, link_text, link_verb, link_help, link_name,
        link_verb_wide, link_help_wide, link_name_wide}},
      {1,
       {Action::send, send_text_wide, send_text, send_verb, send_help, send_name, send_verb_wide,
        send_help_wide, send_name_wide}},
  };
}

std::ostream& operator<<(std::ostream& out, const Item& item) {
  return out << "Item("
             << "name: " << or_empty(item.name) << ", "
             << "verb: " << or_empty(item.verb) << ", "
             << "help: " << or_empty(item.help) << ")";
}

std::ostream& operator<<(std::ostream& out, Action action) {
  switch (action) {
    case Action::get_a_link:
      return out << "get a link";
    case Action::send:
      return out << "send";
    case Action::null:
      return out << "null";
  }
  // Reached by a value cast from a number outside the enumeration, such as 7.
  return out;
}

}  // namespace contextual
}  // namespace vorn
