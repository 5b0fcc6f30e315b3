#pragma once
// One of the signed-in user's devices, as the panels show it.
#include <cstdint>
#include <ostream>
#include <string>

#include <QDateTime>
#include <QString>

#include <boost/optional.hpp>

#include "engine/facade/records.hh"
#include "vimo/core/printable.hh"
#include "vimo/ids/uuid.hh"

namespace vorn {

/// Device is the value record of one of the user's devices (the client's
/// installations under the account): the identifier's text, the name to
/// show, the system's name and its picture kind (a kind of
/// vorn::IconProvider), and the time of its last synchronisation. A name
/// that looks made by the service ("Linux device") is replaced by one made
/// from the system ("My Linux computer").
class Device : public vimo::Printable {
 public:
  /// The picture kinds of devices.
  enum Kind : int {
    kind_windows = 12,
    kind_linux = 13,
    kind_mac = 14,
    kind_ios = 15,
    kind_android = 16,
    kind_other = 17
  };

  Device() = default;
  /// From the engine's record of the device.
  explicit Device(const engine::Device& record);
  /// From the engine's fields: `last_sync` in microseconds since the start
  /// of 1970 (UTC); none gives that start.
  Device(const vimo::UUID& id, const std::string& name, const boost::optional<std::string>& os,
         const boost::optional<std::int64_t>& last_sync);

  QString id;
  QString name;
  /// Null when the record names no system.
  QString os;
  int kind = kind_other;
  QDateTime last_sync;

  void print(std::ostream& out) const override;
};

}  // namespace vorn
