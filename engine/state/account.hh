#pragma once
// engine/state/: the client state's parts: account values, users, the
// transaction list, the deliveries to the interface, model updates,
// observed collections, the server client.
//
// The observable account values of the State and its contact list's
// entries.
#include <cstdint>
#include <string>

#include "vimo/lifetime/observed_value.hh"

namespace engine {

class State;

/// Account is the set of five account values that the interface watches:
/// each value with its own change signal, emitted on every assignment.
///
/// Engine thread only.
class Account {
 public:
  /// Empty texts and zeros, no connections.
  Account();
  /// A snapshot of `state.account`: the values copied, new signals without
  /// connections.
  explicit Account(const State& state);
  Account(const Account& other);
  virtual ~Account();
  /// Assigns all five in member order, emitting each signal once, also for
  /// a value that did not change.
  void assign(const std::string& text_a, const std::string& text_b, std::int64_t amount_a,
              std::int64_t amount_b, std::uint32_t number);

  /// The host part of link addresses.
  vimo::ObservedValue<std::string> text_a;
  /// The printf-style template of link addresses: the host, then the link's
  /// key.
  vimo::ObservedValue<std::string> text_b;
  /// The link storage the account may use, and what its links take, in bytes.
  vimo::ObservedValue<std::int64_t> amount_a;
  vimo::ObservedValue<std::int64_t> amount_b;
  /// The account's level (0 or 1).
  vimo::ObservedValue<std::uint32_t> number;
};

/// ContactEntry is one element of the account's contact list: a key and a
/// value text.
struct ContactEntry {
  std::string key;
  std::string value;
};

inline std::string observed_key(const ContactEntry& entry) { return entry.key; }

}  // namespace engine
