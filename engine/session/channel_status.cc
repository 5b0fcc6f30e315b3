// The notification channel's connection as the session sees it: the
// connected barrier, the logout when the channel is lost for good, the
// resynchronisation after a reconnection, and the synchronisation appliers.
#include <algorithm>

#include "engine/limits.hh"
#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "server/notifications/notification_client.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.channel_status");

namespace engine {

void State::on_connection_status(bool connected, bool retrying, const std::string& message,
                                 bool first) {
  VIMO_LOG(2, "%s: channel %s, %s, %s: %s", *this, connected ? "connected" : "disconnected",
           retrying ? "retrying" : "not retrying", first ? "first" : "again", message);
  if (!connected) {
    connected_barrier.close();
    if (!client.logged_in) {
      VIMO_LOG(2, "%s: no session: nothing to report", *this);
      return;
    }
    if (!retrying) {
      // Lost for good: the forced logout reports it, once, in the person's
      // words; the channel's own detail is in the log above.
      logout_later(false, texts::session_ended_by_service);
      return;
    }
    deliver(ConnectionStatus(false, true, message));
    return;
  }
  if (!client.logged_in) {
    VIMO_LOG(2, "%s: connected without a session: ignored", *this);
    return;
  }
  if (!first) {
    VIMO_LOG(2, "%s: reconnected: synchronising", *this);
    for (auto& [id, transaction] : transactions) {
      if (transaction->is_final()) {
        VIMO_LOG(3, "%s: %s is over", *this, *transaction);
        continue;
      }
      transaction->kick();
    }
    // What changed while the channel was away is in the snapshot alone:
    // until it is read, the person is not shown as connected.
    if (!catch_up()) return;
  }
  if (!resynchronise(first)) {
    VIMO_LOG(2, "%s: the session ended while it was synchronised", *this);
    return;
  }
  VIMO_LOG(2, "%s: session connected", *this);
  connected_barrier.open();
  channel_connected.signal();
  start_redeeming();
  deliver(ConnectionStatus(true, false, ""));
}

bool State::catch_up() {
  const std::uint64_t began = sessions_reset;
  std::int64_t pause_us = limits::catch_up_first_pause_us;
  for (int attempt = 1;; ++attempt) {
    try {
      sync_result =
          std::make_unique<server::AccountSnapshot>(require_logged_in(true).fetch_snapshot(false));
      apply_account(*sync_result);
      apply_devices(sync_result->devices);
      apply_contacts(sync_result->pairs);
      if (attempt > 1) VIMO_LOG(1, "%s: caught up at try %s", *this, attempt);
      return true;
    } catch (const sched::Terminate&) {
      throw;
    } catch (const std::exception& e) {
      VIMO_WARNING("%s: catching up after the reconnection failed (try %s), again in %s ms: %s",
                   *this, attempt, pause_us / 1000, e.what());
    }
    // A channel that goes again ends the wait: its next connection catches
    // up anew.
    if (channel)
      sched::wait_for(channel->connected_barrier().inverted(), sched::Duration(pause_us));
    else
      sched::sleep(sched::Duration(pause_us));
    pause_us = std::min(2 * pause_us, limits::catch_up_longest_pause_us);
    if (!client.logged_in || sessions_reset != began) {
      VIMO_LOG(2, "%s: the session ended before it caught up", *this);
      return false;
    }
    if (channel && !channel->connected()) {
      VIMO_LOG(2, "%s: the channel went again before it caught up", *this);
      return false;
    }
  }
}

bool State::resynchronise(bool first) {
  // Each gives the thread back between its steps, where a newer
  // synchronisation may replace this one and a sign-out end the session.
  const std::shared_ptr<const server::AccountSnapshot> synced = sync_result;
  const std::uint64_t began = sessions_reset;
  update_users(synced->users, false);
  if (sessions_reset == began) merge_peer_transactions(synced->transactions, first);
  if (sessions_reset == began) merge_link_transactions(synced->links, first);
  return sessions_reset == began;
}

void State::report_connected() { on_connection_status(true, false, "", false); }

void State::reconnect() {
  require_logged_in(true);
  if (!session_up) {
    // Its transactions are being rebuilt; the sign-in connects and
    // synchronises once that is done.
    VIMO_LOG(2, "%s: a sign-in under way connects the channel itself", *this);
    return;
  }
  if (!channel) return;
  if (channel->connected()) return;
  VIMO_LOG(2, "%s: reconnecting the notification channel", *this);
  channel->connect(session_user().id, current_device().id, client.session_cookie());
  sched::wait(channel->connected_barrier());
  VIMO_LOG(2, "%s: reconnected; synchronising", *this);
  sync_result =
      std::make_unique<server::AccountSnapshot>(require_logged_in(true).fetch_snapshot(false));
  apply_account(*sync_result);
  apply_devices(sync_result->devices);
  apply_contacts(sync_result->pairs);
  resynchronise(false);
}

void State::apply_account(const server::AccountSnapshot& result) {
  const server::WatchedRecord& watched = result.watched;
  VIMO_LOG(2, "%s: account %s -> %s", *this, account.text_a.get(), watched);
  account.assign(watched.first_text.get(), watched.second_text.get(),
                 static_cast<std::int64_t>(watched.first_count.get()),
                 static_cast<std::int64_t>(watched.second_count.get()),
                 static_cast<std::uint32_t>(watched.kind.get()));
}

void State::apply_devices(const std::vector<server::Device>& list) {
  VIMO_LOG(2, "%s: applying %s devices", *this, list.size());
  if (!(devices.entries.empty() && list.empty())) {
    devices.entries.clear();
    for (const server::Device& device : list) devices.insert(device);
    devices.reset();
    devices.changed();
  }
  if (!current_device_record) return;
  auto found = devices.entries.find(current_device_record->id);
  if (found == devices.entries.end()) return;
  // The State's record of this device follows the name the set holds.
  found->second.name.changed.connect([this](const std::string& name) {
    if (current_device_record) current_device_record->name.set(name);
  });
  found->second.name.changed(found->second.name.get());
}

void State::apply_contacts(const std::vector<server::TextPair>& list) {
  VIMO_LOG(2, "%s: applying %s contacts", *this, list.size());
  if (contacts.entries.empty() && list.empty()) return;
  contacts.entries.clear();
  for (const server::TextPair& pair : list) contacts.insert(ContactEntry{pair.first, pair.second});
  contacts.reset();
  contacts.changed();
}

const server::Self& State::refresh_session() {
  server::Self fresh = require_logged_in(true).fetch_self();
  session = std::make_unique<server::Self>(fresh);
  return session_user();
}

}  // namespace engine
