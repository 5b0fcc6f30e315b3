#pragma once
// hub/state/: the hub vorn::State, the engine's events, its settings and notices.
//
// The events that carry what the engine reports on its own thread to the
// hub on the interface thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include <QEvent>

#include "vorn-gui-qt/hub/models/account_values.hh"

namespace vorn {

class State;

/// UserNotificationEvent carries the engine's notification about one user
/// (its id and text, copied) to the hub.
class UserNotificationEvent : public QEvent {
 public:
  static constexpr QEvent::Type event_type = static_cast<QEvent::Type>(QEvent::User + 1);
  UserNotificationEvent(std::uint32_t user, const std::string& text);
  ~UserNotificationEvent() override;

  const std::uint32_t user;
  const std::string text;
};

/// AccountEvent carries a copy of the account values to the hub: the
/// values only, with change signals of its own that nothing connects.
class AccountEvent : public QEvent {
 public:
  static constexpr QEvent::Type event_type = static_cast<QEvent::Type>(QEvent::User + 2);
  explicit AccountEvent(const engine::api::AccountSnapshot& account);
  ~AccountEvent() override;

  const AccountValues values;
};

/// WakeEvent tells the hub that the engine queued reports for its poll.
class WakeEvent : public QEvent {
 public:
  static constexpr QEvent::Type event_type = static_cast<QEvent::Type>(QEvent::User + 3);
  WakeEvent();
  ~WakeEvent() override;
};

/// The functions the engine calls on its own thread: each copies its
/// arguments into an event and posts it to `hub`, touching nothing else.
std::function<void(const engine::api::AccountSnapshot&)> post_account_values(State* hub);
std::function<void(std::uint32_t, const std::string&)> post_user_notification(State* hub);
/// Posts one WakeEvent to `hub` unless one is already on its way
/// (`posted`, which the hub clears when it polls).
std::function<void()> post_wake(State* hub, std::atomic<bool>* posted);

}  // namespace vorn
