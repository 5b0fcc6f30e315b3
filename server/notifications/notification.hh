#pragma once
// server/notifications/: what the service pushes, its decoding, the pinned notification channel.
// The notifications the service pushes over the notification channel.
//
// Every message is one JSON object with an integer `kind`; the kind picks
// the class below. The decoder (server/notifications/notification_decoder.hh) builds one
// object per message on the heap; its owner deletes it through the base.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/optional.hpp>

#include "server/records/link_transaction.hh"
#include "server/records/peer_transaction.hh"
#include "vimo/core/printable.hh"
#include "vimo/ids/uuid.hh"
#include "vimo/json/json.hh"
#include "vimo/serialization/serializer.hh"

namespace server {

/// NotificationType is the value of a notification's `kind`.
enum class NotificationType : std::int32_t {
  none = 0,
  link_transaction = 6,
  peer_transaction = 7,
  user_status = 8,
  user_update = 9,
  user_change = 10,
  peer_endpoints = 11,
  reconnect = 12,
  user_event = 13,
  object = 14,
  transaction_status = 41,
  payload = 42,
  reserved = 128,
  pong = 208,
  text = 217,
  terminate = 666,
  code_message = -666,
};

/// The printed name of `type`; empty for a value without a name.
const char* notification_type_name(NotificationType type);
/// Writes the printed name of `type` (nothing for a value without a name).
std::ostream& operator<<(std::ostream& out, NotificationType type);

/// Notification is the base of every notification; a bare one is the pong.
class Notification : public vimo::Printable {
 public:
  explicit Notification(NotificationType type) : type(type) {}
  /// Writes the name of the kind.
  void print(std::ostream& out) const override;
  ~Notification() override = default;

  NotificationType type;
};

/// LinkTransactionNotification carries a link transaction that changed.
class LinkTransactionNotification : public Notification, public LinkTransaction {
 public:
  /// Reads the record's members; raises the serializer's errors.
  explicit LinkTransactionNotification(vimo::serialization::Serializer& serializer);
  /// Writes the kind's name, then the record.
  void print(std::ostream& out) const override;
};

/// PeerTransactionNotification carries a peer transaction that changed.
class PeerTransactionNotification : public Notification, public PeerTransaction {
 public:
  /// Reads the record's members; raises the serializer's errors.
  explicit PeerTransactionNotification(vimo::serialization::Serializer& serializer);
  /// Writes the kind's name alone.
  void print(std::ostream& out) const override;
};

/// UserStatusNotification tells that a user's device came or went.
class UserStatusNotification : public Notification {
 public:
  UserStatusNotification();
  /// Reads `user_id`, `status`, `device_id`, `device_status`.
  explicit UserStatusNotification(vimo::serialization::Serializer& serializer);
  /// Writes the user, the device's status word and the device.
  void print(std::ostream& out) const override;

  std::string user_id;
  bool status = false;
  vimo::UUID device_id;
  bool device_status = false;
};

/// UserUpdateNotification tells that a user's record changed.
class UserUpdateNotification : public Notification {
 public:
  /// Reads `user_id` and the optional `detail`.
  explicit UserUpdateNotification(vimo::serialization::Serializer& serializer);

  std::string user_id;
  boost::optional<std::string> detail;
};

/// UserChangeNotification tells that a user changed as a contact.
class UserChangeNotification : public Notification {
 public:
  /// Reads `user_id`.
  explicit UserChangeNotification(vimo::serialization::Serializer& serializer);

  std::string user_id;
};

/// UserEventNotification tells of an event of a user.
class UserEventNotification : public Notification {
 public:
  UserEventNotification();
  /// Reads `user_id`.
  explicit UserEventNotification(vimo::serialization::Serializer& serializer);

  std::string user_id;
};

/// PeerEndpointAddress is one address at which a peer listens.
struct PeerEndpointAddress {
  std::string address;
  std::int32_t port = 0;
  bool operator==(const PeerEndpointAddress& other) const {
    return address == other.address && port == other.port;
  }
};

/// PeerEndpointsNotification gives the two sides' addresses of a transaction.
class PeerEndpointsNotification : public Notification {
 public:
  PeerEndpointsNotification();

  std::string transaction_id;
  bool status = false;
  std::vector<PeerEndpointAddress> first_endpoints;
  std::vector<PeerEndpointAddress> second_endpoints;
};

/// ReconnectNotification asks the client to connect anew.
class ReconnectNotification : public Notification {
 public:
  ReconnectNotification() : Notification(NotificationType::reconnect) {}
};

/// ObjectNotification carries the whole object as it came.
class ObjectNotification : public Notification {
 public:
  explicit ObjectNotification(vimo::json::Object object);

  vimo::json::Object object;
};

/// TransactionStatusNotification tells that a transaction's status moved.
class TransactionStatusNotification : public Notification {
 public:
  TransactionStatusNotification();
  /// Reads `transaction_id`, `flag`.
  explicit TransactionStatusNotification(vimo::serialization::Serializer& serializer);

  std::string transaction_id;
  bool flag = false;
};

/// PayloadNotification holds the whole object type-erased.
class PayloadNotification : public Notification {
 public:
  /// Takes the holder; `payload` is left empty.
  explicit PayloadNotification(boost::any&& payload);

  boost::any payload;
};

/// TextNotification carries one text.
class TextNotification : public Notification {
 public:
  /// Reads `value`.
  explicit TextNotification(vimo::serialization::Serializer& serializer);

  std::string value;
};

/// CodeMessageNotification is the service's code with its message.
class CodeMessageNotification : public Notification {
 public:
  CodeMessageNotification();
  /// Reads `code`, `message`.
  explicit CodeMessageNotification(vimo::serialization::Serializer& serializer);

  std::int32_t code = 0;
  std::string message;
};

}  // namespace server
