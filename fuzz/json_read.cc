// Fuzzes the JSON text reader, and writes back what it accepted.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "vimo/core/exception.hh"
#include "vimo/json/json.hh"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    boost::any tree = vimo::json::read(in);
    std::ostringstream out;
    vimo::json::write(out, tree, false);
  } catch (const vimo::Exception&) {
  }
  return 0;
}
