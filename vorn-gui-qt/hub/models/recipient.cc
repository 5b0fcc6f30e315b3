/*
 * Compares, matches, prints and hashes a destination by whichever of its fields are set. The order
 * of trying them differs: equality looks at the address before the device, while matching and
 * printing look at the device first. With neither set, the user id decides, except in matches,
 * which then fails.
 */
#include "vorn-gui-qt/hub/models/recipient.hh"

#include <functional>
#include <string>

#include "engine/facade/api.hh"

namespace vorn {

namespace {

QString domain_of(const QString& address) {
  int at = address.lastIndexOf(QLatin1Char('@'));
  return at < 0 ? QString() : address.mid(at);
}

}  // namespace

Recipient::Recipient(std::uint32_t user_id_, const boost::optional<Device>& device_,
                     const boost::optional<QString>& email_)
    : user_id(user_id_), device(device_), email(email_) {}

bool Recipient::operator==(const Recipient& other) const {
  if (email) return other.email && *email == *other.email;
  if (device) return other.device && device->id == other.device->id;
  return user_id == other.user_id;
}

bool Recipient::matches(const QString& text) const {
  if (device) return device->id == text;
  if (email) return *email == text;
  return false;
}

void Recipient::print(std::ostream& out) const {
  if (device)
    out << "device(" << *device << ")";
  else if (email)
    // The log goes into problem reports: the domain only.
    out << "mail(*" << domain_of(*email).toStdString() << ")";
  else
    out << "user(" << user_id << ")";
}

std::uint32_t hash_value(const Recipient& recipient) {
  std::hash<std::string> text_hash;
  std::uint32_t first = 0;
  // The address is hashed only under the null id, which all such recipients share and which would
  // not tell them apart.
  if (recipient.user_id != engine::api::null_id())
    first = recipient.user_id;
  else if (recipient.email)
    first = static_cast<std::uint32_t>(text_hash(recipient.email->toStdString()));
  std::uint32_t second =
      recipient.device ? static_cast<std::uint32_t>(text_hash(recipient.device->id.toStdString()))
                       : 0;
  std::uint32_t h = 0;
  h ^= first + 0x9e3779b9u + (h << 6) + (h >> 2);
  h ^= second + 0x9e3779b9u + (h << 6) + (h >> 2);
  return h;
}

}  // namespace vorn
