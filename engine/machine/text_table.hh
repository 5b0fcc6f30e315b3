#pragma once
// Texts that many entries share, kept once each and named by number.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/machine/seeded_hash.hh"

namespace engine {
namespace machine {

/// TextTable keeps each text once and gives it a number, so that the
/// files of one folder share its path instead of each holding a copy.
///
///     TextTable folders;
///     const std::uint32_t n = folders.number("Photos/2024/");
///     folders[n];   // "Photos/2024/"
class TextTable {
 public:
  /// The number of `text`, added when new.
  std::uint32_t number(const std::string& text) {
    const auto found = numbers_.emplace(text, static_cast<std::uint32_t>(texts_.size()));
    if (found.second) texts_.push_back(text);
    return found.first->second;
  }
  const std::string& operator[](std::uint32_t number) const { return texts_[number]; }
  std::size_t size() const { return texts_.size(); }

 private:
  std::vector<std::string> texts_;
  /// Keyed: the texts are often a sender's folder names.
  std::unordered_map<std::string, std::uint32_t, SeededHash> numbers_;
};

}  // namespace machine
}  // namespace engine
