#pragma once
// A keyed map of records that announces its changes, and the State's sets
// built on it.
#include <string>
#include <unordered_map>
#include <utility>

#include <boost/functional/hash.hpp>
#include <boost/signals2/signal.hpp>

#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"

namespace engine {

/// The message of the error raised for a key that is already present.
constexpr const char* observed_map_duplicate = "duplicate record %s";

/// ObservedRecordKey finds a record's key by calling `observed_key(record)`,
/// which each record class declares beside itself (found by argument-
/// dependent lookup).
template <class K, class R>
struct ObservedRecordKey {
  K operator()(const R& record) const { return observed_key(record); }
};

/// ObservedMap is a hash map from keys to records, owned by value, with
/// signals that announce an addition, a removal, a reload and any change.
/// The inserting members emit nothing: the caller emits `added` or `reset`
/// and then `changed` once its whole change is done; `erase` emits
/// `removed` and `changed` itself.
///
///     engine::ObservedMap<std::string, Contact> contacts;
///     auto it = contacts.insert(std::move(contact));
///     contacts.added(it->second);
///     contacts.changed();
///
/// Engine thread only; slots run inside the emitting call.
/// Keys are hashed with Boost's hash, which also covers the identifiers.
template <class K, class R, class KeyOf = ObservedRecordKey<K, R>, class Hash = boost::hash<K>>
class ObservedMap {
 public:
  using Entries = std::unordered_map<K, R, Hash>;
  using iterator = typename Entries::iterator;

  ObservedMap() = default;
  ObservedMap(const ObservedMap&) = delete;
  ObservedMap& operator=(const ObservedMap&) = delete;

  /// Inserts a copy of `record` under its key. A present key raises
  /// vimo::Error and leaves the map as it was.
  iterator insert(const R& record) {
    K key = KeyOf()(record);
    refuse_present(key);
    return entries.emplace(std::move(key), record).first;
  }

  /// Inserts `record`, moved, under its key. A present key raises
  /// vimo::Error before anything is moved: `record` is left intact.
  iterator insert(R&& record) {
    K key = KeyOf()(record);
    refuse_present(key);
    return entries.emplace(std::move(key), std::move(record)).first;
  }

  /// Removes the entry at `position`, then emits `removed` with its key and
  /// `changed`. Returns the position after the erased entry. When a
  /// `removed` slot throws, the entry is gone already and `changed` is not
  /// emitted.
  iterator erase(iterator position) {
    K key = position->first;
    iterator next = entries.erase(position);
    removed(key);
    changed();
    return next;
  }

  boost::signals2::signal<void(const R&)> added;
  boost::signals2::signal<void(const K&)> removed;
  boost::signals2::signal<void()> reset;
  /// Emitted after `added`, `removed` or `reset`.
  boost::signals2::signal<void()> changed;
  Entries entries;

 private:
  void refuse_present(const K& key) const {
    if (entries.find(key) != entries.end())
      throw vimo::Error(vimo::format_string(observed_map_duplicate, key));
  }
};

/// ObservableSet is a collection of elements of class E keyed by K with
/// the four change signals of ObservedMap.
template <class E, class K>
using ObservableSet = ObservedMap<K, E>;

}  // namespace engine
