#include "engine/state/account.hh"

#include "engine/log_printers.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.Account");

namespace engine {

Account::Account() : amount_a(0), amount_b(0), number(0) {}

Account::Account(const Account& other)
    : text_a(other.text_a),
      text_b(other.text_b),
      amount_a(other.amount_a),
      amount_b(other.amount_b),
      number(other.number) {}

Account::~Account() = default;

void Account::assign(const std::string& a, const std::string& b, std::int64_t x, std::int64_t y,
                     std::uint32_t n) {
  VIMO_LOG(3, "%s: values assigned (level %s)", log_name(*this), n);
  text_a.set(a);
  text_b.set(b);
  amount_a.set(x);
  amount_b.set(y);
  number.set(n);
}

std::string log_name(const Account& account) { return named_object(account); }

}  // namespace engine
