#pragma once
// The binary form of a peer transfer's file set and of the pair list that
// peers exchange.
//
//   FileSetForm   tag 0 · u64 · u64 · pair list
//   PairList      u32 count · count times (text · u64), no tags
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vimo/serialization/binary/standard_forms.hh"

namespace vimo {
namespace serialization {

/// A list of (text, 64-bit value) pairs, such as relative paths and sizes.
using PairList = std::vector<std::pair<std::string, std::uint64_t>>;

/// FileSetForm is the value a transfer's file set travels as between peers:
/// two 64-bit values and a pair list. The transfer code maps its own file
/// set to and from it; reading appends to `pairs`.
struct FileSetForm {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  PairList pairs;

  bool operator==(const FileSetForm& other) const {
    return first == other.first && second == other.second && pairs == other.pairs;
  }
};

template <>
struct BinaryForm<FileSetForm> {
  static constexpr TagRule tag_rule = TagRule::fixed;
  static void write(ObjectWriter& out, const FileSetForm& set) {
    out.write(set.first);
    out.write(set.second);
    out.write_object(set.pairs);
  }
  static void read(ObjectReader& in, FileSetForm& set, VersionTag) {
    in.read(set.first);
    in.read(set.second);
    in.read_object(set.pairs);
  }
};

/// Writes the form of a PairList of `count` pairs kept elsewhere, pair `i`
/// written by `write_pair(out, i)` (its text, then its value): the same
/// bytes as write_object of such a list, so that a large list is written
/// (or digested) from where it lives, without a copy of its pairs.
template <class WritePair>
void write_pair_list(ObjectWriter& out, std::uint32_t count, const WritePair& write_pair) {
  out.write(count);
  for (std::uint32_t i = 0; i < count; ++i) write_pair(out, i);
}

/// The same for a FileSetForm of `first`, `second` and such pairs, with
/// its tag in front as write_object writes it.
template <class WritePair>
void write_file_set(ObjectWriter& out, std::uint64_t first, std::uint64_t second,
                    std::uint32_t count, const WritePair& write_pair) {
  out.write(VersionTag{});
  out.write(first);
  out.write(second);
  write_pair_list(out, count, write_pair);
}

}  // namespace serialization
}  // namespace vimo
