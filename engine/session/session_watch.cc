// The session ends without the user asking: the service refuses it, or
// this device leaves the account's device list.
#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "sched/core/scheduler.hh"
#include "server/errors.hh"
#include "server/notifications/notification_client.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.session_watch");

namespace engine {

namespace {

constexpr const char* forced_logout_name = "forced logout";

}  // namespace

void State::logout_and_report(bool retrying, const std::string& text) {
  VIMO_LOG(2, "%s: logging out (retrying %s): %s", *this, retrying, text);
  // A session that ended already (a second report of the same end, or a
  // logout that came first) is not ended or reported again.
  if (!client.logged_in) {
    VIMO_LOG(2, "%s: the session has ended already", *this);
    return;
  }
  logout();
  deliver(ConnectionStatus(false, retrying, text));
}

void State::logout_later(bool retrying, const std::string& text) {
  if (forced_logout_thread && !forced_logout_thread->done()) {
    VIMO_LOG(2, "%s: a forced logout is under way already: %s", *this, text);
    return;
  }
  sched::Scheduler* scheduler = sched::current_scheduler();
  sched::Thread* self = scheduler ? scheduler->current() : nullptr;
  if (forced_logout_thread && forced_logout_thread.get() == self) {
    // Only the forced logout itself gets here (its own logout reports the
    // channel's end): it is ending the session already.
    return;
  }
  forced_logout_thread.reset();
  forced_logout_thread = std::make_unique<sched::Thread>(
      sched::scheduler(), forced_logout_name,
      [this, retrying, text] {
        try {
          logout_and_report(retrying, text);
        } catch (const vimo::Exception& e) {
          VIMO_ERROR("%s: forced logout failed: %s", *this, e.what());
        }
      },
      false);
}

void State::session_rejected() {
  VIMO_WARNING("%s: the service refused the session", *this);
  logout_later(false, texts::session_refused);
}

void State::refresh_channel_endpoint() {
  VIMO_LOG_SCOPE(2, "%s: asking where the notification channel is", *this);
  try {
    server::ServiceAddress address = client.fetch_notification_endpoint();
    std::string host = channel_host.empty() ? address.host : channel_host;
    std::int32_t port = channel_port != 0 ? channel_port : address.port;
    if (channel) channel->set_endpoint(host, static_cast<std::uint16_t>(port));
  } catch (const server::AccessDeniedError&) {
    session_rejected();
  }
}

void State::on_device_removed(vimo::UUID id) {
  VIMO_LOG(2, "%s: device %s removed (%s left)", *this, id, devices.entries.size());
  if (id == vimo::UUID(device_id)) {
    VIMO_WARNING("%s: this device was removed from the account", *this);
    logout_later(false, texts::device_removed);
  }
}

void State::check_current_device() {
  VIMO_LOG(2, "%s: is this device still listed?", *this);
  if (!current_device_record) return;
  if (devices.entries.count(current_device_record->id)) return;
  on_device_removed(current_device_record->id);
}

}  // namespace engine
