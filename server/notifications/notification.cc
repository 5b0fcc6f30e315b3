#include "server/notifications/notification.hh"

#include <ostream>
#include <utility>

#include "server/wire_names.hh"

namespace server {

namespace key = wire::key;
using vimo::serialization::Serializer;

const char* notification_type_name(NotificationType type) {
  switch (type) {
    case NotificationType::none:
      return "none";
    case NotificationType::link_transaction:
      return "link transaction";
    case NotificationType::peer_transaction:
      return "peer transaction";
    case NotificationType::user_status:
      return "user status";
    case NotificationType::user_update:
      return "user update";
    case NotificationType::user_change:
      return "user change";
    case NotificationType::peer_endpoints:
      return "peer endpoints";
    case NotificationType::reconnect:
      return "reconnect";
    case NotificationType::user_event:
      return "user event";
    case NotificationType::object:
      return "object";
    case NotificationType::transaction_status:
      return "transaction status";
    case NotificationType::payload:
      return "payload";
    case NotificationType::reserved:
      return "reserved";
    case NotificationType::pong:
      return "pong";
    case NotificationType::text:
      return "text";
    case NotificationType::terminate:
      return "terminate";
    case NotificationType::code_message:
      return "code message";
  }
  return "";
}

std::ostream& operator<<(std::ostream& out, NotificationType type) {
  return out << notification_type_name(type);
}

void Notification::print(std::ostream& out) const { out << type; }

LinkTransactionNotification::LinkTransactionNotification(Serializer& serializer)
    : Notification(NotificationType::link_transaction), LinkTransaction(serializer) {}

void LinkTransactionNotification::print(std::ostream& out) const {
  out << type << ": ";
  LinkTransaction::print(out);
}

PeerTransactionNotification::PeerTransactionNotification(Serializer& serializer)
    : Notification(NotificationType::peer_transaction), PeerTransaction(serializer) {}

void PeerTransactionNotification::print(std::ostream& out) const { Notification::print(out); }

UserStatusNotification::UserStatusNotification() : Notification(NotificationType::user_status) {}

UserStatusNotification::UserStatusNotification(Serializer& serializer) : UserStatusNotification() {
  serializer.serialize(key::user_id, user_id);
  serializer.serialize(key::status, status);
  serializer.serialize(key::device_id, device_id);
  serializer.serialize(key::device_status, device_status);
}

void UserStatusNotification::print(std::ostream& out) const {
  out << "user " << user_id << " is " << (device_status ? "online" : "offline") << " on device "
      << device_id;
}

UserUpdateNotification::UserUpdateNotification(Serializer& serializer)
    : Notification(NotificationType::user_update) {
  serializer.serialize(key::user_id, user_id);
  serializer.serialize(key::detail, detail);
}

UserChangeNotification::UserChangeNotification(Serializer& serializer)
    : Notification(NotificationType::user_change) {
  serializer.serialize(key::user_id, user_id);
}

UserEventNotification::UserEventNotification() : Notification(NotificationType::user_event) {}

UserEventNotification::UserEventNotification(Serializer& serializer) : UserEventNotification() {
  serializer.serialize(key::user_id, user_id);
}

PeerEndpointsNotification::PeerEndpointsNotification()
    : Notification(NotificationType::peer_endpoints) {}

ObjectNotification::ObjectNotification(vimo::json::Object object)
    : Notification(NotificationType::object), object(std::move(object)) {}

TransactionStatusNotification::TransactionStatusNotification()
    : Notification(NotificationType::transaction_status) {}

TransactionStatusNotification::TransactionStatusNotification(Serializer& serializer)
    : TransactionStatusNotification() {
  serializer.serialize(key::transaction_id, transaction_id);
  serializer.serialize(key::flag, flag);
}

PayloadNotification::PayloadNotification(boost::any&& payload)
    : Notification(NotificationType::payload), payload(std::move(payload)) {
  payload.clear();
}

TextNotification::TextNotification(Serializer& serializer) : Notification(NotificationType::text) {
  serializer.serialize(key::value, value);
}

CodeMessageNotification::CodeMessageNotification() : Notification(NotificationType::code_message) {}

CodeMessageNotification::CodeMessageNotification(Serializer& serializer)
    : CodeMessageNotification() {
  serializer.serialize(key::code, code);
  serializer.serialize(key::message, message);
}

}  // namespace server
