#include "server/notifications/notification_decoder.hh"

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "server/notifications/detail/message_fields.hh"
#include "server/wire_names.hh"
#include "vimo/core/format.hh"

namespace server {

namespace key = wire::key;
using detail::MessageFields;

namespace {

using Kind = MessageFields::Kind;

/// The member `name` of the object at `object`, which must be of `kind`;
/// MalformedNotificationError when it is missing or of another type.
std::size_t member(const MessageFields& fields, std::size_t object, const char* name, Kind kind) {
  const std::ptrdiff_t found = fields.member(object, name, std::strlen(name));
  if (found < 0) {
    throw MalformedNotificationError(std::string("notification lacks member ") + name);
  }
  if (fields.at(static_cast<std::size_t>(found)).kind != kind) {
    throw MalformedNotificationError(std::string("notification member ") + name +
                                     " has the wrong type");
  }
  return static_cast<std::size_t>(found);
}

std::vector<PeerEndpointAddress> read_addresses(const MessageFields& fields, std::size_t endpoints,
                                                const char* name) {
  std::vector<PeerEndpointAddress> addresses;
  const std::size_t list = member(fields, endpoints, name, Kind::array);
  for (std::size_t i = list + 1; i < fields.at(list).offset; i = fields.after(i)) {
    if (fields.at(i).kind != Kind::object) {
      throw MalformedNotificationError(std::string("an entry of ") + name + " is no object");
    }
    PeerEndpointAddress address;
    address.address = fields.text(member(fields, i, key::address, Kind::string));
    address.port =
        static_cast<std::int32_t>(fields.at(member(fields, i, key::port, Kind::integer)).integer);
    addresses.push_back(std::move(address));
  }
  return addresses;
}

std::unique_ptr<Notification> read_endpoints(const MessageFields& fields) {
  const std::size_t root = fields.root();
  auto notification = std::make_unique<PeerEndpointsNotification>();
  notification->transaction_id =
      fields.text(member(fields, root, key::transaction_id, Kind::string));
  notification->status = fields.at(member(fields, root, key::status, Kind::boolean)).boolean;
  if (notification->status) {
    const std::size_t endpoints = member(fields, root, key::endpoints, Kind::object);
    notification->first_endpoints = read_addresses(fields, endpoints, key::first_endpoints);
    notification->second_endpoints = read_addresses(fields, endpoints, key::second_endpoints);
  }
  return notification;
}

/// Builds a T through its reading constructor, straight from the fields.
template <class T>
std::unique_ptr<Notification> read_fields(const MessageFields& fields) {
  detail::FieldReader in(fields, fields.root(), false);
  return std::make_unique<T>(in);
}

/// Builds the notification of `type` from the message's fields.
std::unique_ptr<Notification> build(NotificationType type, const MessageFields& fields) {
  switch (type) {
    case NotificationType::link_transaction:
      return read_fields<LinkTransactionNotification>(fields);
    case NotificationType::peer_transaction:
      return read_fields<PeerTransactionNotification>(fields);
    case NotificationType::user_status:
      return read_fields<UserStatusNotification>(fields);
    case NotificationType::user_update:
      return read_fields<UserUpdateNotification>(fields);
    case NotificationType::user_change:
      return read_fields<UserChangeNotification>(fields);
    case NotificationType::user_event:
      return read_fields<UserEventNotification>(fields);
    case NotificationType::transaction_status:
      return read_fields<TransactionStatusNotification>(fields);
    case NotificationType::text:
      return read_fields<TextNotification>(fields);
    case NotificationType::code_message:
      return read_fields<CodeMessageNotification>(fields);
    case NotificationType::object: {
      boost::any tree = fields.tree(fields.root());
      return std::make_unique<ObjectNotification>(
          std::move(*boost::any_cast<vimo::json::Object>(&tree)));
    }
    case NotificationType::payload:
      return std::make_unique<PayloadNotification>(fields.tree(fields.root()));
    case NotificationType::peer_endpoints:
      return read_endpoints(fields);
    case NotificationType::reconnect:
      return std::make_unique<ReconnectNotification>();
    case NotificationType::pong:
      return std::make_unique<Notification>(NotificationType::pong);
    case NotificationType::terminate:
      throw NotificationRefusedError("the service ended the notification channel");
    case NotificationType::none:
    case NotificationType::reserved:
      break;
  }
  throw MalformedNotificationError(vimo::format_string("notification of unknown kind %1% (%2%)",
                                                       static_cast<std::int32_t>(type), type));
}

}  // namespace

std::unique_ptr<Notification> decode_notification(const std::string& text) {
  // Read straight from the text: no value tree is built but for the kinds
  // that carry the whole object.
  std::optional<MessageFields> fields;
  try {
    fields.emplace(text);
  } catch (const vimo::Exception& error) {
    MalformedNotificationError malformed("notification is not JSON");
    malformed.inner_exception(std::make_unique<vimo::Exception>(error));
    throw malformed;
  }
  if (fields->at(fields->root()).kind != Kind::object) {
    throw MalformedNotificationError("notification is not a JSON object");
  }
  auto type = static_cast<NotificationType>(static_cast<std::int32_t>(
      fields->at(member(*fields, fields->root(), key::kind, Kind::integer)).integer));
  try {
    return build(type, *fields);
  } catch (const NotificationError&) {
    throw;
  } catch (const vimo::Exception& error) {
    MalformedNotificationError malformed(
        vimo::format_string("notification of kind %1% is malformed", type));
    malformed.inner_exception(std::make_unique<vimo::Exception>(error));
    throw malformed;
  }
}

}  // namespace server
