// One sign-in: the server's login request, the session, the identity, the
// device, the notification channel, the first synchronisation and the
// State's background coroutines, with the retry loop around them.
#include <cctype>
#include <ctime>
#include <random>

#include "engine/config/private_files.hh"
#include "engine/error.hh"
#include "engine/limits.hh"
#include "engine/person_reasons.hh"
#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "server/client/digests.hh"
#include "server/errors.hh"
#include "server/notifications/notification_client.hh"
#include "server/notifications/notification_pin.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"
#include "vimo/serialization/binary/streams/holders.hh"

VIMO_LOG_COMPONENT("engine.login_sequence");

namespace engine {

namespace {

constexpr const char* tick_thread_name = "tick";
constexpr const char* worker_thread_name = "pictures";
constexpr const char* poller_thread_name = "poller";

std::string lower_case(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The pause before the next try: the base delay times (100 + k) / 100.
sched::Duration retry_pause(std::int64_t base) {
  std::mt19937 random(static_cast<std::mt19937::result_type>(std::time(nullptr)));
  std::uniform_int_distribution<int> draw(0, limits::retry_jitter_max);
  return sched::Duration(base * (100 + draw(random)) / 100);
}

bool terminating(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const sched::Terminate&) {
    return true;
  } catch (...) {
    return false;
  }
}

bool already_logged_in(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    return e.code == codes::already_logged_in;
  } catch (...) {
    return false;
  }
}

bool refusal(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const server::LoginError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool State::login(const std::string& email_, const std::string& password_,
                  ChannelHolder& channel_holder, const Descriptor& t1, const Descriptor& t2,
                  const Descriptor& t3, const Descriptor& t4, const Descriptor& t5) {
  VIMO_LOG(2, "%s: signing in", *this);
  std::string email_lower = lower_case(email_);
  std::string hash = server::hash_credentials(email_lower, password_);
  ChannelHolder local = std::move(channel_holder);
  LoginRequest request = [this, email_lower, password_, t1, t2, t3, t4, t5] {
    return client.login(email_lower, password_, vimo::UUID(device_id), t1, t2, t3, t4, t5);
  };
  PasswordProvider provider = [hash] { return hash; };
  LoginReport report = [this, email_lower](bool success, const std::string& message) {
    NotificationQueue::set_user_text(email_lower);
    queue->post_login_result(success, message);
  };
  bool ok = run_login(request, local, provider, report);
  local.reset();
  if (ok) {
    email = email_;
    queue->post_login_result(true, "");
  }
  return ok;
}

void State::login_with_text(ChannelHolder& channel_holder, const std::string& text,
                            const Descriptor& t1, const Descriptor& t2, const Descriptor& t3,
                            const Descriptor& t4, const Descriptor& t5, const Descriptor& t6) {
  ChannelHolder local = std::move(channel_holder);
  LoginRequest request = [this, text, t1, t2, t3, t4, t5, t6] {
    server::Session response =
        client.login(text, vimo::UUID(device_id), t1, t2, t3, t4, t5, t6, boost::none);
    if (response.flag && queue)
      queue->post_account_report(true, texts::text_login_created, "", response.extra_a,
                                 response.extra_d);
    return response;
  };
  PasswordProvider provider = [] { return std::string(); };
  LoginReport report = [this](bool success, const std::string& message) {
    queue->post_second_login_result(success, message);
    login_text.clear();
  };
  run_login(request, local, provider, report);
  local.reset();
}

bool State::run_login(const LoginRequest& request, ChannelHolder& channel_holder,
                      const PasswordProvider& password_provider, const LoginReport& report) {
  sched::Scheduler& scheduler = sched::scheduler();
  for (;;) {
    std::string failure_text;
    try {
      VIMO_LOG(2, "%s: sign-in attempt", *this);
      sched::Mutex::Lock lock(login_mutex);
      login_error_text.clear();
      if (client.logged_in) throw Error(texts::already_logged_in, codes::already_logged_in);
      stop_background();
      client.fail_fast = scheduler.current();
      vimo::SafeFinally retry_normally([this] { client.fail_fast = nullptr; });
      try {
        login_worker(request, channel_holder, password_provider);
      } catch (...) {
        session_up = false;
        if (terminating(std::current_exception())) {
          report(false, texts::login_cancelled);
          throw;
        }
        // The log has the whole error; the interface a reason for a person.
        VIMO_WARNING("%s: sign-in failed: %s", *this, vimo::exception_string());
        failure_text = reason_for_person();
        login_error_text = failure_text;
        report(false, failure_text);
        if (client.logged_in) {
          // The session the service opened goes too; a service that does not
          // answer gives up at once here, and the flag goes all the same.
          try {
            client.logout();
          } catch (const vimo::Exception& e) {
            VIMO_WARNING("%s: closing the failed session: %s", *this, e.what());
          }
          client.logged_in = false;
        }
        throw;
      }
      session_up = true;
      login_unreachable = false;
      VIMO_LOG(1, "%s: signed in", *this);
      connected_barrier.open();
      return true;
    } catch (const ServiceUnreachable& e) {
      login_unreachable = true;
      deliver(ConnectionStatus(false, true, e.what()));
      sched::Duration pause = retry_pause(retry_delay);
      VIMO_WARNING("%s: %s; trying again in %s", *this, e.what(), sched::duration_string(pause));
      sched::sleep(pause);
      continue;
    } catch (const sched::Terminate&) {
      throw;
    } catch (...) {
      std::exception_ptr error = std::current_exception();
      if (already_logged_in(error)) throw;
      // A refusal of the service, or a failure no new try mends (the
      // identity does not open, the service answered for another device, a
      // file cannot be written): the attempt ends and its waiter hears why.
      VIMO_WARNING("%s: sign-in ended: %s", *this, vimo::exception_string());
      std::string text = reason_for_person(error);
      login_unreachable = false;
      deliver(ConnectionStatus(false, false, text));
      login_idle_barrier.open();
      if (login_waiter)
        login_waiter->raise(refusal(error) ? error
                                           : std::make_exception_ptr(SignInError(
                                                 vimo::format_string(texts::sign_in_failed, text),
                                                 codes::sign_in_failed)));
      return false;
    }
  }
}

void State::login_worker(const LoginRequest& request, ChannelHolder& channel_holder,
                         const PasswordProvider& password_provider) {
  sched::Scheduler& scheduler = sched::scheduler();
  // A session that an earlier logout could not close on the service would
  // make the service refuse this sign-in: it is closed first.
  if (!client.session_cookie().empty()) {
    VIMO_LOG(2, "%s: closing the session an earlier logout left", *this);
    try {
      client.logout();
    } catch (const ServiceUnreachable&) {
      throw;
    } catch (const vimo::Exception& e) {
      VIMO_LOG(2, "%s: the earlier session is gone: %s", *this, e.what());
    }
  }
  server::Session response = request();
  VIMO_LOG(2, "%s: signed in as %s on %s", *this, response.self.id, response.device.id);
  session = std::make_unique<server::Self>(response.self);
  store_user(*session, false, false);
  features = response.settings;
  NotificationQueue::set_features(features);
  if (channel_holder) {
    std::swap(channel_holder, channel);
  } else if (!channel) {
    channel = std::make_unique<server::NotificationClient>(
        [this](const server::NotificationClient::Status& status) {
          // The login reports its own connection once it is complete.
          if (status.connected && !session_up) {
            VIMO_LOG(2, "%s: channel connected for the sign-in", *this);
            return;
          }
          on_connection_status(status.connected, status.recoverable, status.message(), false);
        },
        [this] { refresh_channel_endpoint(); }, server::notification_pin(),
        sched::Duration(retry_delay));
  }
  std::string host = channel_host.empty() ? response.service.host : channel_host;
  std::int32_t port = channel_port != 0 ? channel_port : response.service.port;
  channel->set_endpoint(host, static_cast<std::uint16_t>(port));
  tick_thread.reset();
  tick_thread = std::make_unique<sched::Thread>(
      scheduler, tick_thread_name, [this] { tick(); }, false);
  NotificationQueue::set_user_text(session->id);
  VIMO_LOG(2, "%s: opening the user's keys", *this);
  auto keys = std::make_unique<crypto::UserKeys>();
  vimo::serialization::from_armoured(session->text_3, *keys);
  keys->decrypt_key_pair(password_provider());
  user_identity_record = std::move(keys);
  write_session_file();
  auto device = std::make_unique<server::Device>(response.device);
  if (device->id != vimo::UUID(device_id))
    throw vimo::Error(
        vimo::format_string(texts::device_mismatch, device->id, vimo::UUID(device_id)));
  current_device_record = std::move(device);
  take_passport(*current_device_record);
  VIMO_LOG(2, "%s: connecting the notification channel", *this);
  channel->connect(session->id, current_device_record->id, client.session_cookie());
  sched::wait(channel->connected_barrier());
  VIMO_LOG(2, "%s: notification channel connected", *this);
  sync_result =
      std::make_unique<server::AccountSnapshot>(require_logged_in(true).fetch_snapshot(true));
  VIMO_LOG(2, "%s: synchronised", *this);
  apply_account(*sync_result);
  apply_devices(sync_result->devices);
  apply_contacts(sync_result->pairs);
  session_connections.emplace_back(devices.added.connect([this](const server::Device& added) {
    VIMO_LOG(2, "%s: device %s added", *this, added.id);
  }));
  session_connections.emplace_back(
      devices.removed.connect([this](const vimo::UUID& id) { on_device_removed(id); }));
  session_connections.emplace_back(devices.reset.connect([this] { check_current_device(); }));
  worker_thread.reset();
  worker_thread = std::make_unique<sched::Thread>(
      scheduler, worker_thread_name, [this] { fetch_pictures(); }, false);
  // Both give the thread back between their steps, where a sign-out may
  // end the session.
  const std::shared_ptr<const server::AccountSnapshot> synced = sync_result;
  const std::uint64_t began = sessions_reset;
  update_users(synced->users, true);
  VIMO_LOG(2, "%s: users applied", *this);
  if (sessions_reset == began) restore_transactions();
  if (sessions_reset != began) throw SignInError(texts::login_incomplete, codes::sign_in_failed);
  VIMO_LOG(2, "%s: transactions restored", *this);
  // From here the session counts as up: the waiter, woken when the report
  // opens the connected barrier, finds it so.
  session_up = true;
  on_connection_status(true, false, "", true);
  poller_thread.reset();
  poller_thread = std::make_unique<sched::Thread>(
      scheduler, poller_thread_name, [this] { poll_channel(); }, false);
}

void State::write_session_file() {
  const server::Self& self = session_user();
  try {
    write_private_file(config.session_file(self.id), [&](std::ostream& out) {
      out << self.text_3 << texts::session_separator
          << (self.login ? " " + *self.login : std::string(texts::absent_session_value))
          << texts::session_separator << self.id << texts::session_separator;
    });
  } catch (const InvalidIdentifier&) {
    throw;
  } catch (const vimo::Exception& e) {
    // The file only helps the next start; the session does without it.
    VIMO_WARNING("%s: cannot write the session file: %s", *this, e.what());
  } catch (const std::exception& e) {
    VIMO_WARNING("%s: cannot write the session file: %s", *this, e.what());
  }
}

}  // namespace engine
