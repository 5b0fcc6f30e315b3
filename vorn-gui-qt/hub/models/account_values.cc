/*
 * Copies the engine's snapshot in the initialisers, before any slot can be connected, so
 * construction itself notifies nobody.
 */
#include "vorn-gui-qt/hub/models/account_values.hh"

#include "engine/facade/records.hh"

namespace vorn {

AccountValues::AccountValues(const engine::api::AccountSnapshot& account)
    : link_host(account.link_host),
      link_template(account.link_template),
      account_bytes_a(account.storage_bytes),
      account_bytes_b(account.used_bytes),
      account_level(static_cast<std::int32_t>(account.level)) {}

}  // namespace vorn
