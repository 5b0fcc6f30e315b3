// engine/session/: sign-in, the session watch, the notification channel and
// the pending codes, all members of the State (the folder has no header).
//
// The messages the service pushes while a session is up, each routed to the
// part of the State that owns what it changes.
#include <sstream>

#include "engine/config/settings.hh"
#include "engine/limits.hh"
#include "engine/state/model_update.hh"
#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "server/notifications/notification_client.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.channel_dispatch");

namespace engine {

namespace {

using server::NotificationType;

template <class M>
const M& expect(const server::Notification& message) {
  const M* typed = dynamic_cast<const M*>(&message);
  if (!typed)
    throw vimo::Error(vimo::format_string("a message of kind %s of an unexpected class",
                                          static_cast<std::int32_t>(message.type)));
  return *typed;
}

machine::Endpoints endpoints(const std::vector<server::PeerEndpointAddress>& list) {
  machine::Endpoints result;
  for (const server::PeerEndpointAddress& address : list)
    result.push_back(machine::Endpoint{address.address, address.port});
  return result;
}

}  // namespace

void State::poll_channel() {
  sched::wait(connected_barrier);
  for (;;) {
    std::unique_ptr<server::Notification> message;
    try {
      message = channel->poll();
    } catch (const sched::Terminate&) {
      throw;
    } catch (const std::exception& e) {
      VIMO_ERROR("%s: the notification channel failed: %s", *this, e.what());
      logout_later(false, vimo::format_string(texts::channel_lost, e.what()));
      return;
    }
    try {
      dispatch(message);
    } catch (const sched::Terminate&) {
      throw;
    } catch (const std::exception& e) {
      // One message that cannot be applied costs that message only.
      VIMO_ERROR("%s: pushed message skipped: %s", *this, e.what());
    }
    VIMO_LOG(3, "%s: message handled", *this);
  }
}

void State::dispatch(std::unique_ptr<server::Notification>& message) {
  if (!message) return;
  const server::Notification& m = *message;
  VIMO_LOG(2, "%s: pushed %s", *this, m);
  switch (m.type) {
    case NotificationType::link_transaction:
      on_transaction_update(
          std::make_shared<server::LinkTransaction>(static_cast<const server::LinkTransaction&>(
              expect<server::LinkTransactionNotification>(m))));
      return;
    case NotificationType::peer_transaction:
      on_transaction_update(
          std::make_shared<server::PeerTransaction>(static_cast<const server::PeerTransaction&>(
              expect<server::PeerTransactionNotification>(m))));
      return;
    case NotificationType::user_status: {
      const auto& status = expect<server::UserStatusNotification>(m);
      on_user_presence(status.user_id, status.status, status.device_id, status.device_status);
      return;
    }
    case NotificationType::user_update: {
      const auto& update = expect<server::UserUpdateNotification>(m);
      on_user_update(update.user_id, update.detail.has_value(), update.detail.value_or(""));
      return;
    }
    case NotificationType::user_change:
      on_contact_removed(expect<server::UserChangeNotification>(m).user_id);
      return;
    case NotificationType::peer_endpoints: {
      const auto& update = expect<server::PeerEndpointsNotification>(m);
      on_transaction_endpoints(update.transaction_id, update.status,
                               endpoints(update.first_endpoints),
                               endpoints(update.second_endpoints));
      return;
    }
    case NotificationType::reconnect:
      session_rejected();
      return;
    case NotificationType::user_event:
      on_user_marked(expect<server::UserEventNotification>(m).user_id);
      return;
    case NotificationType::object:
      apply_pushed_state(expect<server::ObjectNotification>(m).object);
      return;
    case NotificationType::transaction_status: {
      const auto& update = expect<server::TransactionStatusNotification>(m);
      apply_transaction_flag(update.transaction_id, update.flag);
      return;
    }
    case NotificationType::payload: {
      std::unique_ptr<server::Notification> owned = std::move(message);
      apply_model_update(expect<server::PayloadNotification>(*owned).payload);
      return;
    }
    case NotificationType::text:
      notice_signal(expect<server::TextNotification>(m).value);
      return;
    case NotificationType::none:
    case NotificationType::reserved:
    case NotificationType::pong:
    case NotificationType::terminate:
    case NotificationType::code_message:
      // The channel client consumes these itself; one that reaches the
      // session is the client's or the service's fault, not the user's.
      VIMO_ERROR("%s: unexpected message of kind %s skipped", *this,
                 static_cast<std::int32_t>(m.type));
      return;
  }
  VIMO_LOG(2, "%s: message of kind %s ignored", *this, static_cast<std::int32_t>(m.type));
}

void State::apply_pushed_state(const vimo::json::Object& object) {
  std::string text = vimo::json::write_indented(boost::any(object));
  if (text.size() > limits::pushed_state_max) {
    VIMO_WARNING("%s: %s", *this, vimo::format_string(texts::saved_state_too_large, text.size()));
    return;
  }
  // Only the fields the State knows are kept and written.
  vimo::json::Object known;
  for (const char* name :
       {settings_names::format, settings_names::option_enabled, settings_names::option_value,
        settings_names::second_value, settings_names::third_value, settings_names::second_switch,
        settings_names::features}) {
    auto found = object.find(name);
    if (found != object.end()) known.emplace(name, found->second);
  }
  if (known.size() != object.size())
    VIMO_LOG(2, "%s: %s unknown fields of a pushed saved state dropped", *this,
             object.size() - known.size());
  Settings before = settings;
  auto features_before = features;
  try {
    restore(known);
  } catch (const vimo::Exception&) {
    settings = before;
    features = features_before;
    NotificationQueue::set_features(features);
    throw;
  }
}

void State::apply_model_update(const boost::any& payload) {
  ModelUpdate update = ModelUpdate::read(payload);
  VIMO_LOG(3, "%s: model update", *this);
  VIMO_LOG(4, "%s: %s", *this, update);
  if (update.devices) apply_device_updates(devices, *update.devices);
  if (update.contacts) apply_contact_updates(contacts, *update.contacts);
  if (update.account) update.account->apply(account);
}

}  // namespace engine
