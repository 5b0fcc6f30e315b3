// Fuzzes the checks that turn a sending peer's file set into names on
// disk. The input is the file set in its binary form, as the peer answers
// for it, then optionally the names the person accepted, one per line.
// What the checks pass must name only places below the folder, and the
// names chosen for it must never share a file.
#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/machine/blocks/peer_limits.hh"
#include "engine/machine/reception/received_names.hh"
#include "vimo/core/exception.hh"
#include "vimo/serialization/binary/streams/binary_reader.hh"

namespace {

namespace machine = engine::machine;

std::string joined(const std::vector<std::string>& components) {
  std::string out;
  for (const auto& c : components) out += (out.empty() ? "" : "/") + c;
  return out;
}

/// A component that stays in its folder and names something there.
void check_component(const std::string& c) {
  if (c.empty() || c == "." || c == ".." || c.find('/') != std::string::npos ||
      c.find('\0') != std::string::npos || c.size() > machine::limits::component_max)
    __builtin_trap();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    out.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

void check(const machine::FileSetInfo& set, const std::string& offered) {
  machine::check_announced_files(set.pairs, set.second);
  std::vector<std::vector<std::string>> senders;
  std::set<std::string> paths;
  for (const auto& file : set.pairs) {
    senders.push_back(machine::checked_components(file.first));
    for (const auto& c : senders.back()) check_component(c);
    if (joined(senders.back()) != file.first) __builtin_trap();
    paths.insert(file.first);
  }
  // No file is another's folder.
  for (const auto& components : senders) {
    std::string prefix;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
      prefix += (i ? "/" : "") + components[i];
      if (paths.count(prefix)) __builtin_trap();
    }
  }
  if (!offered.empty()) {
    const std::vector<std::string> names = lines(offered);
    for (const auto& components : senders) machine::among_offered(components, names);
  }
  // Where the files land, with nothing on disk yet: every final and
  // partial name its own, none the folder of another.
  machine::LocalNames names([](const std::vector<std::string>&) { return false; });
  std::set<std::string> files;
  std::set<std::string> folders;
  for (const auto& sender : senders) {
    const machine::LocalNames::Placement placement = names.assign(sender);
    if (placement.local.size() != sender.size()) __builtin_trap();
    for (const auto& c : placement.local) check_component(c);
    check_component(placement.partial);
    std::vector<std::string> partial(placement.local.begin(), placement.local.end() - 1);
    partial.push_back(placement.partial);
    if (!files.insert(joined(placement.local)).second) __builtin_trap();
    if (!files.insert(joined(partial)).second) __builtin_trap();
    std::string prefix;
    for (std::size_t i = 0; i + 1 < placement.local.size(); ++i) {
      prefix += (i ? "/" : "") + placement.local[i];
      folders.insert(prefix);
    }
  }
  for (const auto& folder : folders)
    if (files.count(folder)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::istringstream in(input);
  machine::FileSetInfo set;
  try {
    vimo::serialization::BinaryReader reader(in, input.size());
    reader.read_object(set);
  } catch (const vimo::Exception&) {
    return 0;
  }
  const auto read = static_cast<std::size_t>(in.tellg());
  try {
    check(set, read < input.size() ? input.substr(read) : std::string());
  } catch (const vimo::Error&) {
    // UnsafeName, or no free name left.
  }
  return 0;
}
