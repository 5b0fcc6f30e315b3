#pragma once
// A compact set of names claimed in numbered folders.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/machine/seeded_hash.hh"

namespace engine {
namespace machine {

/// ClaimedNames is a set of names, each in a folder given by its number:
/// the names back to back in one text, found through an open hash table,
/// so that a reception of a million files keeps a few tens of bytes per
/// name instead of a node and a path each.
///
///     ClaimedNames names;
///     names.insert(3, "photo.jpg");
///     names.contains(3, "photo.jpg");   // true; in folder 4: false
class ClaimedNames {
 public:
  bool contains(std::uint32_t folder, const std::string& name) const;
  /// Adds the name to the folder; nothing when it is there already.
  void insert(std::uint32_t folder, const std::string& name);
  std::size_t size() const { return entries_.size(); }
  /// Makes room for `count` names of `bytes` bytes in all, so that the
  /// table does not grow (and hold its old and new arrays at once) while
  /// they are added.
  void reserve(std::size_t count, std::size_t bytes);

 private:
  struct Entry {
    std::uint32_t offset = 0;
    std::uint32_t folder = 0;
    std::uint32_t size = 0;
  };
  /// The slot that holds the name, or the empty slot where it would go.
  std::size_t slot_of(std::uint32_t folder, const std::string& name, std::uint64_t hash) const;
  /// The name's hash, keyed by this set's own seed: names chosen by a
  /// sender to collide in one run do not in another.
  std::uint64_t hash(std::uint32_t folder, const char* name, std::size_t size) const;
  /// Makes the table `slots` long (a power of two) and puts every entry
  /// in it again.
  void rehash(std::size_t slots);

  SeededHash hash_;
  std::string text_;
  std::vector<Entry> entries_;
  /// Each an entry's index plus one, or 0 when empty; a power of two long,
  /// at most half full.
  std::vector<std::uint32_t> slots_;
};

}  // namespace machine
}  // namespace engine
