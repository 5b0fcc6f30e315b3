#pragma once
// Turns one message of the notification channel into a notification.

#include <memory>
#include <string>

#include "server/notifications/notification.hh"
#include "vimo/core/exception.hh"

namespace server {

/// NotificationError is the base of the notification channel's errors.
class NotificationError : public vimo::Error {
 public:
  using vimo::Error::Error;
};

/// TransientNotificationError is a failure of one connection that a new
/// connection may not meet: the client connects again.
class TransientNotificationError : public NotificationError {
 public:
  using NotificationError::NotificationError;
};

/// MalformedNotificationError is a message that is no notification: not
/// JSON, not an object, a `kind` that is no integer or has no class, or a
/// member missing or of the wrong type. The cause, where there is one, is
/// the inner exception.
class MalformedNotificationError : public TransientNotificationError {
 public:
  using TransientNotificationError::TransientNotificationError;
};

/// NotificationRefusedError is the service's word that it will serve this
/// client no longer (the terminate kind, or a refused connect request).
class NotificationRefusedError : public NotificationError {
 public:
  using NotificationError::NotificationError;
};

/// Decodes the JSON text of one message (its terminator may follow) into a
/// notification, never empty. Raises MalformedNotificationError for a
/// message that is no notification and NotificationRefusedError for the
/// terminate kind. Does not suspend.
std::unique_ptr<Notification> decode_notification(const std::string& text);

}  // namespace server
