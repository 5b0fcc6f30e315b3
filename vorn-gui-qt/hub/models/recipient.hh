#pragma once
// One destination the user can pick in the recipient search.
#include <cstdint>
#include <ostream>

#include <QString>

#include <boost/optional.hpp>

#include "vimo/core/printable.hh"
#include "vorn-gui-qt/hub/models/device.hh"

namespace vorn {

/// Recipient is the value record of one destination: a person (a user
/// id), one of the signed-in user's own devices (his id and the device),
/// or an e-mail address that is not a user yet (the null id and the
/// address).
class Recipient : public vimo::Printable {
 public:
  Recipient(std::uint32_t user_id, const boost::optional<Device>& device = boost::none,
            const boost::optional<QString>& email = boost::none);

  /// Decided by the left operand: an address equals only the same address
  /// (letter case counts), a device only the same device, a person any
  /// recipient of that user (so a person equals an own device of the same
  /// user, but not the other way round).
  bool operator==(const Recipient& other) const;
  bool operator!=(const Recipient& other) const { return !(*this == other); }
  /// By user id.
  bool operator<(const Recipient& other) const { return user_id < other.user_id; }
  /// The device's id, else the address, equals `text`; a person matches
  /// nothing.
  bool matches(const QString& text) const;
  bool has_user(std::uint32_t id) const { return user_id == id; }

  /// One field: the device, else the address, else the user id.
  void print(std::ostream& out) const override;

  std::uint32_t user_id;
  boost::optional<Device> device;
  boost::optional<QString> email;
};

/// A hash for hash containers.
std::uint32_t hash_value(const Recipient& recipient);

}  // namespace vorn
