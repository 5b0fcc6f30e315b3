#pragma once
// Messages of every notification kind, with what each must decode to; shared
// by the decoder's tests and the notification client's.

#include <functional>
#include <string>
#include <vector>

#include "server/notifications/notification.hh"

namespace server {
namespace testing {

/// NotificationSample is one message text, the kind it decodes to and the
/// checks of the decoded object's members.
struct NotificationSample {
  const char* name;
  std::string text;
  NotificationType type;
  std::function<void(const Notification&)> check;
};

/// The members of a peer and of a link transaction record, as a message
/// carries them (without braces).
extern const std::string sample_peer_fields;
extern const std::string sample_link_fields;

/// One message or more of every kind that has a class.
const std::vector<NotificationSample>& notification_samples();

}  // namespace testing
}  // namespace server
