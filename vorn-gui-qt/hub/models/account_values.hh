#pragma once
// hub/models/: the models of engine records: users, transfers, links, devices, recipients.
//
// The signed-in account's values as the interface keeps them.
#include <cstdint>
#include <string>

#include "vimo/observed_value.hh"

namespace engine {
namespace api {
struct AccountSnapshot;
}
}  // namespace engine

namespace vorn {

/// AccountValues is the interface's copy of the account values the engine
/// reports: each value with a Boost.Signals2 change signal that fires with
/// the new value after every assignment. Copies take the values and get
/// signals of their own, without connections.
///
/// The hub's block lives on the interface thread; a copy made on the engine
/// thread (the account event) is read there once it has been handed over.
struct AccountValues {
  AccountValues() = default;
  /// The engine's block: values copied, nothing of it kept.
  explicit AccountValues(const engine::api::AccountSnapshot& account);

  /// Host part of link addresses.
  vimo::ObservedValue<std::string> link_host;
  /// printf-style template of link addresses: host, then the link's key.
  vimo::ObservedValue<std::string> link_template;
  /// The account's first byte count (shown by the storage notice).
  vimo::ObservedValue<std::int64_t> account_bytes_a;
  /// The account's second byte count.
  vimo::ObservedValue<std::int64_t> account_bytes_b;
  /// The account's level; 0 selects the send view's restricted path.
  vimo::ObservedValue<std::int32_t> account_level;
};

}  // namespace vorn
