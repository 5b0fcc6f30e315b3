#pragma once
// The observable collections of the State.
#include <string>

#include "engine/state/observed_map.hh"

namespace engine {

/// ObservableSet is a collection of elements of class E keyed by K with
/// the four change signals of ObservedMap.
template <class E, class K>
using ObservableSet = ObservedMap<K, E>;

/// ContactEntry is one element of the account's contact list: a key and a
/// value text.
struct ContactEntry {
  std::string key;
  std::string value;
};

inline std::string observed_key(const ContactEntry& entry) { return entry.key; }

}  // namespace engine
