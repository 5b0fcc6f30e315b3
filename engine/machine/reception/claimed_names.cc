// A compact set of names claimed in numbered folders: one text, entries
// into it and an open hash table of linear probing, keyed by a seed.
#include "engine/machine/reception/claimed_names.hh"

#include <cstring>
#include <limits>

#include "vimo/core/exception.hh"

namespace engine {
namespace machine {

std::uint64_t ClaimedNames::hash(std::uint32_t folder, const char* name, std::size_t size) const {
  unsigned char number[4];
  // The folder number takes a fixed four bytes, lowest first, so its end cannot blur into the name
  // and byte order does not matter.
  for (int i = 0; i < 4; ++i) number[i] = static_cast<unsigned char>(folder >> (8 * i));
  return hash_.finish(SeededHash::mix(SeededHash::mix(hash_.start(), number, 4), name, size));
}

// Needs a non-empty table with at least one free slot, or the probe would not end. The mask wraps
// it: in 64 slots, 63 is followed by 0.
std::size_t ClaimedNames::slot_of(std::uint32_t folder, const std::string& name,
                                  std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint32_t held = slots_[at];
    if (held == 0) return at;
    const Entry& e = entries_[held - 1];
    if (e.folder == folder && e.size == name.size() &&
        std::memcmp(text_.data() + e.offset, name.data(), name.size()) == 0)
      return at;
  }
}

bool ClaimedNames::contains(std::uint32_t folder, const std::string& name) const {
  // No table exists before the first insert or reserve, and slot_of cannot probe an empty one.
  if (slots_.empty()) return false;
  return slots_[slot_of(folder, name, hash(folder, name.data(), name.size()))] != 0;
}

void ClaimedNames::insert(std::uint32_t folder, const std::string& name) {
  // Offsets and slot values are 32 bits wide, so both the text and the entry count are bounded
  // before anything is added.
  if (entries_.size() >= std::numeric_limits<std::uint32_t>::max() / 4 ||
      text_.size() + name.size() > std::numeric_limits<std::uint32_t>::max())
    throw vimo::Error("too many names claimed");
  // Grows before the slot is looked up, since rehash moves slots. With 64 slots, the 33rd name
  // makes 66 > 64 and doubles the table.
  if (2 * (entries_.size() + 1) > slots_.size()) rehash(slots_.empty() ? 64 : 2 * slots_.size());
  const std::size_t at = slot_of(folder, name, hash(folder, name.data(), name.size()));
  if (slots_[at] != 0) return;
  // The entry records the text's length as its offset, so it must come before the append.
  entries_.push_back(
      {static_cast<std::uint32_t>(text_.size()), folder, static_cast<std::uint32_t>(name.size())});
  text_ += name;
  slots_[at] = static_cast<std::uint32_t>(entries_.size());
}

void ClaimedNames::reserve(std::size_t count, std::size_t bytes) {
  // Too large a request is ignored, leaving insert to raise the error if the names really come.
  if (count >= std::numeric_limits<std::uint32_t>::max() / 4 ||
      bytes > std::numeric_limits<std::uint32_t>::max())
    return;
  entries_.reserve(count);
  text_.reserve(bytes);
  // 100 names need 200 slots, so 256 are made.
  std::size_t slots = 64;
  while (slots < 2 * count) slots *= 2;
  if (slots > slots_.size()) rehash(slots);
}

void ClaimedNames::rehash(std::size_t size) {
  std::vector<std::uint32_t> slots(size, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    // Entries are distinct, so the first empty slot will do without comparing names.
    std::size_t at = hash(e.folder, text_.data() + e.offset, e.size) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = static_cast<std::uint32_t>(i + 1);
  }
  slots_.swap(slots);
}

}  // namespace machine
}  // namespace engine
