#include "vorn-gui-qt/hub/models/account_values.hh"

#include "engine/state/account.hh"

namespace vorn {

AccountValues::AccountValues(const engine::Account& account)
    : link_host(account.text_a.get()),
      link_template(account.text_b.get()),
      account_bytes_a(account.amount_a.get()),
      account_bytes_b(account.amount_b.get()),
      account_level(static_cast<std::int32_t>(account.number.get())) {}

}  // namespace vorn
