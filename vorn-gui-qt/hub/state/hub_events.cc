/*
 * Builds the events and callbacks that carry engine reports to the hub's thread. A callback copies
 * its arguments into a new event and posts it; Qt's queue then owns the event and deletes it after
 * delivery. The callbacks keep the bare hub pointer, so they must not be called once the hub is
 * gone.
 */
#include "vorn-gui-qt/hub/state/hub_events.hh"

#include <QCoreApplication>

#include "vimo/log.hh"
#include "vorn-gui-qt/hub/state/state.hh"

VIMO_LOG_COMPONENT("vorn.hub_events");

namespace vorn {

UserNotificationEvent::UserNotificationEvent(std::uint32_t user_, const std::string& text_)
    : QEvent(event_type), user(user_), text(text_) {
  VIMO_LOG(3, "notification about user %s made", user);
}

UserNotificationEvent::~UserNotificationEvent() {
  VIMO_LOG(3, "notification about user %s done", user);
}

AccountEvent::AccountEvent(const engine::api::AccountSnapshot& account)
    : QEvent(event_type), values(account) {}

AccountEvent::~AccountEvent() = default;

WakeEvent::WakeEvent() : QEvent(event_type) {}

WakeEvent::~WakeEvent() = default;

std::function<void(const engine::api::AccountSnapshot&)> post_account_values(State* hub) {
  return [hub](const engine::api::AccountSnapshot& account) {
    QCoreApplication::postEvent(hub, new AccountEvent(account));
  };
}

std::function<void(std::uint32_t, const std::string&)> post_user_notification(State* hub) {
  return [hub](std::uint32_t user, const std::string& text) {
    QCoreApplication::postEvent(hub, new UserNotificationEvent(user, text));
  };
}

std::function<void()> post_wake(State* hub, std::atomic<bool>* posted) {
  return [hub, posted] {
    // `exchange` returns the old value: the first call gets false and posts, later ones get true
    // and leave until the flag is cleared.
    if (posted->exchange(true)) return;
    QCoreApplication::postEvent(hub, new WakeEvent);
  };
}

}  // namespace vorn
