/*
 * Turns the text of one notification into an object of the class its kind number selects. The text
 * is parsed into a tree of boost::any values, whose root must be an object, and the kind member
 * then picks a branch of build. Many kinds are filled by their own reading constructor through a
 * serializer, peer endpoints are read member by member, and a few need nothing beyond the kind. A
 * vimo exception from parsing or building comes out as a MalformedNotificationError with the cause
 * inside, unless it is already a NotificationError. No state is kept between calls.
 */
#include "server/notification_decoder.hh"

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "server/wire_names.hh"
#include "vimo/buffer_streambuf.hh"
#include "vimo/format.hh"
#include "vimo/json/serializer_in.hh"

namespace server {

namespace key = wire::key;
using vimo::json::Array;
using vimo::json::Object;

namespace {

/// The member `name` of `object` as a T; MalformedNotificationError when it
/// is missing or of another type.
template <class T>
const T& member(const Object& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end()) {
    throw MalformedNotificationError(std::string("notification lacks member ") + name);
  }
  // The pointer form of any_cast gives null for another type instead of throwing. The match is
  // exact: a number held as a double is refused where std::int64_t is asked for.
  const T* value = boost::any_cast<T>(&found->second);
  if (value == nullptr) {
    throw MalformedNotificationError(std::string("notification member ") + name +
                                     " has the wrong type");
  }
  // The reference points into the object, so it must not be used after the object is moved from or
  // destroyed.
  return *value;
}

// Keeps the order of the array. An empty array gives an empty vector, while one bad entry throws
// and discards the whole list.
std::vector<PeerEndpointAddress> read_addresses(const Object& endpoints, const char* name) {
  std::vector<PeerEndpointAddress> addresses;
  for (const boost::any& element : member<Array>(endpoints, name)) {
    const Object* entry = boost::any_cast<Object>(&element);
    if (entry == nullptr) {
      throw MalformedNotificationError(std::string("an entry of ") + name + " is no object");
    }
    PeerEndpointAddress address;
    address.address = member<std::string>(*entry, key::address);
    address.port = static_cast<std::int32_t>(member<std::int64_t>(*entry, key::port));
    addresses.push_back(std::move(address));
  }
  return addresses;
}

std::unique_ptr<Notification> read_endpoints(const Object& object) {
  auto notification = std::make_unique<PeerEndpointsNotification>();
  notification->transaction_id = member<std::string>(object, key::transaction_id);
  notification->status = member<bool>(object, key::status);
  // The endpoints member is required only when the status is true. With false it is not looked up,
  // so its absence is no error and both lists stay as constructed.
  if (notification->status) {
    const Object& endpoints = member<Object>(object, key::endpoints);
    notification->first_endpoints = read_addresses(endpoints, key::first_endpoints);
    notification->second_endpoints = read_addresses(endpoints, key::second_endpoints);
  }
  return notification;
}

/// Builds a T through its reading constructor over `object`, which it
/// takes over.
template <class T>
std::unique_ptr<Notification> read_fields(Object& object) {
  // After this move the caller must not read the object's members again.
  vimo::serialization::json::SerializerIn in(boost::any(std::move(object)), false);
  return std::make_unique<T>(in);
}

/// Builds the notification of `type` from `object`, which it may take over.
std::unique_ptr<Notification> build(NotificationType type, Object& object) {
  // Each kind returns or throws in its own case, except none and reserved, which share the throw
  // below with numbers that match no enumerator.
  switch (type) {
    case NotificationType::link_transaction:
      return read_fields<LinkTransactionNotification>(object);
    case NotificationType::peer_transaction:
      return read_fields<PeerTransactionNotification>(object);
    case NotificationType::user_status:
      return read_fields<UserStatusNotification>(object);
    case NotificationType::user_update:
      return read_fields<UserUpdateNotification>(object);
    case NotificationType::user_change:
      return read_fields<UserChangeNotification>(object);
    case NotificationType::user_event:
      return read_fields<UserEventNotification>(object);
    case NotificationType::transaction_status:
      return read_fields<TransactionStatusNotification>(object);
    case NotificationType::text:
      return read_fields<TextNotification>(object);
    case NotificationType::code_message:
      return read_fields<CodeMessageNotification>(object);
    case NotificationType::object:
      // The whole object is handed over, with the kind member still in it, as nothing removes it
      // before.
      return std::make_unique<ObjectNotification>(std::move(object));
    case NotificationType::payload:
      return std::make_unique<PayloadNotification>(boost::any(std::move(object)));
    case NotificationType::peer_endpoints:
      return read_endpoints(object);
    case NotificationType::reconnect:
      return std::make_unique<ReconnectNotification>();
    case NotificationType::pong:
      return std::make_unique<Notification>(NotificationType::pong);
    case NotificationType::terminate:
      // The end of the channel is reported by an exception, so the caller gets no notification
      // object for this kind.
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
  // Declared outside the try block because the object pointer below points into it until build is
  // done.
  boost::any tree;
  try {
    // Read in place: the text is not copied into a string stream.
    vimo::ReadOnlyStreamBuffer<vimo::ReadOnlyWeakBuffer> bytes{vimo::ReadOnlyWeakBuffer(text)};
    std::istream stream(&bytes);
    tree = vimo::json::read(stream);
  } catch (const vimo::Exception& error) {
    MalformedNotificationError malformed("notification is not JSON");
    // The copy is made as a plain vimo::Exception, so a handler cannot cast the inner exception
    // back to the class first thrown.
    malformed.inner_exception(std::make_unique<vimo::Exception>(error));
    throw malformed;
  }
  // Null when the root is some other JSON value: "[1]" is well-formed, but is refused here.
  Object* object = boost::any_cast<Object>(&tree);
  if (object == nullptr) {
    throw MalformedNotificationError("notification is not a JSON object");
  }
  // Read before build, which may move the object away. It also stands outside the try block below,
  // so a missing kind is reported by member's own message.
  auto type = static_cast<NotificationType>(
      static_cast<std::int32_t>(member<std::int64_t>(*object, key::kind)));
  try {
    return build(type, *object);
  } catch (const NotificationError&) {
    // This handler must come before the wider one, as handlers are tried in order. Errors that
    // already name the faulty member keep their message.
    throw;
  } catch (const vimo::Exception& error) {
    // The type is a separate value, so it can still be named here although the object may have
    // been moved from.
    MalformedNotificationError malformed(
        vimo::format_string("notification of kind %1% is malformed", type));
    malformed.inner_exception(std::make_unique<vimo::Exception>(error));
    throw malformed;
  }
}

}  // namespace server
