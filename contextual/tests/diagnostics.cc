/*
 * Compares the stream output of menu items, actions, menu data and identifiers with fixed texts,
 * including null strings and a value outside the named actions.
 */
#include "contextual/diagnostics.hh"

#include <gtest/gtest.h>

#include <sstream>

#include "contextual/item.hh"
#include "contextual/module.hh"

namespace {

using namespace vorn::contextual;

template <class T>
std::string printed(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

TEST(PrintedForms, NameWhatTheyShow) {
  const auto items = menu_items();
  const Item empty{Action::null, nullptr, nullptr, nullptr, nullptr,
                   nullptr,      nullptr, nullptr, nullptr};
  const struct {
    std::string printed;
    std::string expected;
  } rows[] = {
      {printed(items.at(0)), "Item(name: GetALink, verb: GetALink, help: Copy Tolvane link)"},
      {printed(items.at(1)),
       "Item(name: SendWithTolvane, verb: SendWithTolvane, help: Send with Tolvane)"},
      {printed(empty), "Item(name: , verb: , help: )"},
      {printed(Action::get_a_link), "get a link"},
      {printed(Action::send), "send"},
      {printed(Action::null), "null"},
      {printed(static_cast<Action>(5)), ""},
      {printed(MenuInfo{12, "entry"}), "MenuInfo(index: 12, data: entry)"},
      {printed(handler_class_id), "{6a1f3c52-9d07-4b8e-...}"},
      {printed(vorn::contextual::platform::IID_IUnknown), "{0-0-0-...}"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.printed, row.expected);
}

TEST(PrintedForms, MenuInfoWithoutDataFailsTheStream) {
  std::ostringstream out;
  // The index comes out as 255 and not ff, so the caller's std::hex must not reach it. Streaming a
  // null C string sets the stream's bad bit, and nothing after "data: " is written, not even the
  // closing parenthesis.
  out << std::hex << MenuInfo{255, nullptr};
  EXPECT_TRUE(out.fail());
  EXPECT_EQ(out.str(), "MenuInfo(index: 255, data: ");
}

TEST(PrintedForms, IdentifierLeavesTheStreamAsItFoundIt) {
  std::ostringstream out;
  // Identifiers print in hexadecimal. If that setting stayed on the stream, the number after it
  // would read ff.
  out << handler_class_id << " " << 255;
  EXPECT_EQ(out.str(), "{6a1f3c52-9d07-4b8e-...} 255");
}

}  // namespace
