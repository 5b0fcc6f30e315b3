// Reads the same text with the notification channel's one-pass field
// reader and with the JSON layer's reader, which take the same grammar:
// both must accept it or both refuse it (with the same error), and what
// they accept must be the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "server/notifications/detail/message_fields.hh"
#include "vimo/json/json.hh"

namespace {

struct Reading {
  bool accepted = false;
  /// The tree's compact text, or the error's.
  std::string text;
};

Reading by_fields(const std::string& input) {
  try {
    const server::detail::MessageFields fields(input);
    return {true, vimo::json::write_string(fields.tree(fields.root()))};
  } catch (const vimo::json::ParseError& error) {
    return {false, error.what()};
  }
}

Reading by_tree(const std::string& input) {
  std::istringstream in(input);
  try {
    return {true, vimo::json::write_string(vimo::json::read(in))};
  } catch (const vimo::json::ParseError& error) {
    return {false, error.what()};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const Reading fields = by_fields(input);
  const Reading tree = by_tree(input);
  if (fields.accepted != tree.accepted || fields.text != tree.text) {
    std::fprintf(stderr, "the readers disagree:\n  fields: %s %s\n  tree:   %s %s\n",
                 fields.accepted ? "accepted" : "refused", fields.text.c_str(),
                 tree.accepted ? "accepted" : "refused", tree.text.c_str());
    __builtin_trap();
  }
  return 0;
}
