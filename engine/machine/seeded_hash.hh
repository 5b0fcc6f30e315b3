#pragma once
// A hash of bytes keyed by a random seed, for tables of names from outside.
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {
namespace machine {

/// SeededHash hashes bytes under a seed drawn when it is made: names that a
/// sender picks to fall on one slot under one seed do not under another, so
/// a table of a stranger's names keeps its constant time. Also the hasher
/// of an unordered container of texts.
///
///     SeededHash hash;
///     std::uint64_t h = hash.start();
///     h = SeededHash::mix(h, name.data(), name.size());
///     slot = hash.finish(h) & mask;
class SeededHash {
 public:
  SeededHash();

  std::uint64_t start() const;
  /// `h` with `size` bytes at `data` mixed in.
  static std::uint64_t mix(std::uint64_t h, const void* data, std::size_t size);
  /// The hash of what was mixed into `h`, its high bits folded into the
  /// low ones that pick a slot.
  std::uint64_t finish(std::uint64_t h) const;
  std::size_t operator()(const std::string& text) const {
    return static_cast<std::size_t>(finish(mix(start(), text.data(), text.size())));
  }

 private:
  std::uint64_t seed_;
};

}  // namespace machine
}  // namespace engine
