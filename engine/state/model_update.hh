#pragma once
// The model update the service pushes: changes to the account's devices,
// contacts and account values, applied in place.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/optional.hpp>

#include "engine/state/account.hh"
#include "engine/state/observed_map.hh"
#include "server/records/device.hh"
#include "vimo/core/printable.hh"
#include "vimo/ids/uuid.hh"

namespace engine {

struct DeviceKey;

/// DeviceUpdate is the change of one device: absent fields stay as they
/// are; for the two attributes, a null clears and a text sets.
struct DeviceUpdate : vimo::Printable {
  boost::optional<boost::optional<std::string>> attribute_a;
  boost::optional<boost::optional<std::string>> attribute_b;
  boost::optional<std::string> name;
  boost::optional<vimo::UUID> id;
  bool removed = false;
  void print(std::ostream& out) const override;
};

/// ContactUpdate is the change of one contact entry.
struct ContactUpdate : vimo::Printable {
  boost::optional<std::string> value;
  boost::optional<std::string> key;
  bool removed = false;
  void print(std::ostream& out) const override;
};

/// AccountUpdate holds the account values that change; absent ones stay.
struct AccountUpdate : vimo::Printable {
  boost::optional<std::string> text_a;
  boost::optional<std::string> text_b;
  boost::optional<std::uint32_t> number;
  boost::optional<std::int64_t> amount_a;
  boost::optional<std::int64_t> amount_b;
  /// Assigns the present values in the order text_a, text_b, number,
  /// amount_a, amount_b, each emitting its signal.
  void apply(Account& account) const;
  void print(std::ostream& out) const override;
};

/// ModelUpdate is one pushed model update.
struct ModelUpdate : vimo::Printable {
  /// Reads the payload object. Raises vimo::Error for a member of the
  /// wrong type.
  static ModelUpdate read(const boost::any& payload);
  void print(std::ostream& out) const override;

  boost::optional<std::vector<DeviceUpdate>> devices;
  boost::optional<std::vector<ContactUpdate>> contacts;
  boost::optional<AccountUpdate> account;
};

/// Applies the updates in list order to the device set: a known device is
/// changed or removed, an unknown one added (an unknown one to remove is
/// ignored). An update without its key raises vimo::Error; those before
/// it stay applied.
void apply_device_updates(ObservedMap<vimo::UUID, server::Device, DeviceKey>& set,
                          const std::vector<DeviceUpdate>& updates);
/// The same for the contact set.
void apply_contact_updates(ObservableSet<ContactEntry, std::string>& set,
                           const std::vector<ContactUpdate>& updates);

}  // namespace engine
