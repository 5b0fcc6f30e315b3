// Fuzzes the document model's parser and the reply data reader. What the
// parser accepts must copy equal and read back equal from its written text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <typeinfo>

#include "vimo/core/exception.hh"
#include "vimo/json/dom/parser.hh"
#include "vimo/replies/data_reader.hh"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace dom = vimo::json::dom;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<dom::Value> tree;
  try {
    std::istringstream in(text);
    tree = dom::parse(in);
  } catch (const vimo::Exception&) {
  }
  if (tree) {
    if (!tree->clone()->equals(*tree)) __builtin_trap();
    if (!dom::parse(dom::to_string(*tree))->equals(*tree)) __builtin_trap();
  }
  try {
    server::DataStringReader reader(text);
    server::ReplyCodeValueText payload;
    reader.read(payload);
  } catch (const vimo::Exception&) {
  } catch (const std::bad_cast&) {
  }
  return 0;
}
