/*
 * Builds the engine's central object, empties it between sessions and takes it apart. Construction
 * starts the event queue, then loads the saved files, then applies the environment overrides.
 * Stopping the background work, which the destructor also does, ends with the session reset; that
 * clears credentials, queued deliveries, transactions, users and collections but leaves the object
 * ready for another sign-in. Stopping a coroutine may suspend, so other engine coroutines can run
 * in the middle of these methods.
 */
#include "engine/state/state.hh"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <ostream>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "crypto/bytes.hh"
#include "engine/error.hh"
#include "engine/limits.hh"
#include "engine/reports/event_report.hh"
#include "engine/texts.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/duration.hh"
#include "sched/exceptions.hh"
#include "server/notifications/notification_client.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"
#include "vimo/serialization/serializer.hh"

VIMO_LOG_COMPONENT("engine.State");

namespace engine {

namespace {

/// The State's queue for `configuration`, with the notification channel
/// attached when notifications are enabled, and the event reporter when an
/// event collector is configured.
std::unique_ptr<NotificationQueue> make_notification_queues(const Configuration& configuration) {
  auto queue = std::make_unique<StateNotificationQueue>();
  if (configuration.notifications_enabled)
    queue->add_listener(NotificationChannel::make(configuration.notification_host,
                                                  configuration.notification_port));
  // A null reporter means no collector is configured, and the queue then gets no sink.
  if (auto reporter = make_event_reporter()) queue->add_sink(std::move(reporter));
  return queue;
}

}  // namespace

void PendingCode::serialize(vimo::serialization::Serializer& s) {
  s.serialize("code", code);
  s.serialize("flag", flag);
}

State::State(const Configuration& configuration)
    : client(configuration.server_scheme, configuration.server_host,
             static_cast<std::uint16_t>(configuration.server_port)),
      channel_bytes(configuration.channel_bytes),
      queue(make_notification_queues(configuration)),
      config(configuration),
      connected_barrier("connected"),
      login_idle_barrier("login idle"),
      download_directory(configuration.download_directory),
      retry_delay(limits::retry_delay_us),
      device_id(configuration.device_id),
      worker_barrier("picture worker"),
      pending_creations("pending creations"),
      channel_connected("channel connected"),
      identity(configuration.identity) {
  // No login runs yet, so the idle barrier must start open.
  login_idle_barrier.open();
  VIMO_LOG(2, "%s: created", *this);
  if (!queue) queue = std::make_unique<StateNotificationQueue>();
  queue->start();
  std::string device_text = boost::lexical_cast<std::string>(device_id);
  NotificationQueue::set_device_id(device_text);
  VIMO_LOG(1, "%s: device %s", *this, device_text);
  settings.format.version.major = 0;
  settings.format.version.minor = 8;
  settings.option_enabled = config.option_enabled;
  settings.option_value = config.option_value;
  VIMO_LOG(2, "%s: settings ready", *this);
  // Set up before the loads below, so that a damaged file they move aside is announced as well.
  watch_set_aside_files();
  load_saved_state();
  load_pending_codes();
  check_first_run();
  apply_environment_overrides();
}

namespace {

/// One step of the State's teardown, named for the log.
struct TeardownStep {
  // A verb phrase that completes the log lines, as in "terminated while it signs out".
  const char* what;
  std::function<void()> action;
};

/// Runs `steps` from `first` on, each to its end: a failed step is logged
/// and the next one runs. A termination of the calling coroutine is kept
/// in `termination`, and the step it cut short and the rest run again
/// inside its handler, where the scheduler raises no termination: a step
/// left out would leave coroutines behind that use what goes next.
void run_teardown(const State& state, const std::vector<TeardownStep>& steps, std::size_t first,
                  std::exception_ptr& termination) {
  for (std::size_t i = first; i < steps.size(); ++i) {
    try {
      steps[i].action();
    } catch (const sched::Terminate&) {
      if (termination) {
        // Already inside the handler: nothing more to wait for here.
        VIMO_ERROR("%s: teardown: terminated again while it %s", state, steps[i].what);
        continue;
      }
      termination = std::current_exception();
      VIMO_LOG(2, "%s: terminated while it %s: its teardown goes on", state, steps[i].what);
      // Restarts at `i`, not `i + 1`, so each step must bear running twice. If "signs out" (index
      // 3) is cut short, steps 3, 4 and 5 run in the nested call and 0 to 2 are not repeated.
      // `termination` is set by now, so the nested call never recurses again.
      run_teardown(state, steps, i, termination);
      return;
    } catch (...) {
      VIMO_ERROR("%s: teardown: %s failed: %s", state, steps[i].what, vimo::exception_string());
    }
  }
}

}  // namespace

State::~State() {
  VIMO_LOG(2, "%s: destroying", *this);
  // Detached first, so that a file set aside during the teardown no longer calls into this object.
  config.set_aside->listen({});
  sched::Scheduler* scheduler = sched::current_scheduler();
  sched::Thread* self = scheduler ? scheduler->current() : nullptr;
  // The order matters: the background work stops while `channel` still exists, because the session
  // reset disconnects it, and the sign-out comes before the queue finishes so that its event is
  // still delivered.
  const std::vector<TeardownStep> steps = {
      {"stops the forced sign-out",
       [&] {
         // When the forced sign-out itself runs this destructor, ending that coroutine here would
         // mean waiting for itself.
         if (forced_logout_thread && forced_logout_thread.get() != self &&
             !forced_logout_thread->done())
           forced_logout_thread->terminate_now();
       }},
      {"stops its background work", [this] { stop_background(); }},
      {"drops the notification channel", [this] { channel.reset(); }},
      {"signs out", [this] { logout(); }},
      {"delivers its last events", [this] { queue->finish(); }},
      {"stops the sign-in",
       [this] {
         if (login_thread && !login_thread->done()) login_thread->terminate_now();
       }},
  };
  std::exception_ptr termination;
  run_teardown(*this, steps, 0, termination);
  VIMO_LOG(2, "%s: destroyed", *this);
  // Handed back as the scope of coroutines does: the coroutine ends at its
  // next suspension.
  if (termination && self) self->raise(termination);
}

void State::print(std::ostream& out) const {
  out << "State(" << config.server_host << ":" << config.server_port;
  if (!email.empty()) out << " as " << email;
  out << ")";
}

void State::apply_environment_overrides() {
  // An empty variable counts as unset and leaves the member as it was.
  std::string host = vimo::os::getenv(texts::env_channel_host, "");
  if (!host.empty()) channel_host = host;
  std::string port = vimo::os::getenv(texts::env_channel_port, "");
  if (!port.empty()) channel_port = parse_port(texts::env_channel_port, port);
}

void State::stop_background() {
  VIMO_LOG(2, "%s: stopping background work", *this);
  if (tick_thread) {
    tick_thread->terminate_now();
    tick_thread.reset();
  }
  // Runs when the function is left, also by an exception from the stops below. The session is thus
  // reset after the poller and the redemption were told to end, not while they still work on it.
  vimo::SafeFinally reset([this] { reset_session(); });
  sched::Scheduler* scheduler = sched::current_scheduler();
  sched::Thread* self = scheduler ? scheduler->current() : nullptr;
  // A poller that calls this keeps running and keeps its pointer: resetting it would destroy the
  // coroutine being executed.
  if (poller_thread && poller_thread.get() != self) {
    VIMO_LOG(3, "%s: stopping the poller", *this);
    poller_thread->terminate_now();
    poller_thread.reset();
  }
  if (redeem_thread && redeem_thread.get() != self) {
    redeem_thread->terminate_now();
    redeem_thread.reset();
  }
}

void State::wipe_credentials() {
  for (std::string* secret : {&password, &email, &login_text}) {
    // Wiping must come before shrinking, which may free the old buffer with its text still in it.
    crypto::wipe(*secret);
    secret->shrink_to_fit();
  }
}

void State::reset_session() {
  if (channel) {
    VIMO_LOG(3, "%s: dropping the channel's connection", *this);
    // Only the connection goes; the client object stays for the next login.
    channel->disconnect();
  }
  VIMO_LOG(3, "%s: dropping the session's connections", *this);
  session_connections.clear();
  session_up = false;
  // Raised before the steps below that may suspend. A SessionSlice begun at 4 then finds 5 when it
  // resumes, and its `step` returns false.
  ++sessions_reset;
  wipe_credentials();
  VIMO_LOG(3, "%s: dropping waiting deliveries", *this);
  {
    // Connection statuses stay: they tell of the connection, not of the
    // session that ends (a retrying sign-in resets between its tries).
    std::lock_guard<std::mutex> lock(deliveries_mutex);
    // Order is preserved: status, user, status becomes status, status. After the swap `kept` holds
    // the dropped deliveries and is destroyed before `lock`, so their handler copies are deleted
    // with the mutex held and must not call back into anything that takes it.
    std::deque<std::unique_ptr<Notification>> kept;
    for (auto& delivery : deliveries)
      if (dynamic_cast<RecordNotification<ConnectionStatus>*>(delivery.get()))
        kept.push_back(std::move(delivery));
    deliveries.swap(kept);
  }
  VIMO_LOG(3, "%s: destroying transactions", *this);
  clear_transactions();
  VIMO_LOG(3, "%s: forgetting users", *this);
  user_ids_by_key.clear();
  contact_ids.clear();
  users.clear();
  VIMO_LOG(3, "%s: stopping the picture worker", *this);
  // Closed for the next session's worker; the picture containers are cleared only after this
  // worker has ended, so it cannot refill them.
  worker_barrier.close();
  if (worker_thread) {
    worker_thread->terminate_now();
    worker_thread.reset();
  }
  avatar_queue.clear();
  avatars.clear();
  VIMO_LOG(3, "%s: forgetting the device %s", *this,
           static_cast<const void*>(current_device_record.get()));
  current_device_record.reset();
  session.reset();
  device_passport_record.reset();
  user_identity_record.reset();
  // The next user never sees this one's account values and contacts.
  account.assign("", "", 0, 0, 0);
  if (!devices.entries.empty()) {
    // Cleared directly instead of through `erase`, so listeners get one `reset` and one `changed`
    // rather than a `removed` for every key. A collection that is already empty emits nothing.
    devices.entries.clear();
    devices.reset();
    devices.changed();
  }
  if (!contacts.entries.empty()) {
    contacts.entries.clear();
    contacts.reset();
    contacts.changed();
  }
}

void State::tick() {
  for (;;) {
    // Sleeping first puts the first event one full period after the start. The loop has no exit of
    // its own; it ends when the coroutine is terminated.
    sched::sleep(sched::Duration(limits::tick_period_us));
    queue->post_login_completed();
  }
}

void State::set_download_directory(const std::string& path, bool flag) {
  boost::system::error_code error;
  boost::filesystem::path p(path);
  // With an error code the check does not throw: a path whose status cannot be read counts as
  // missing. Both checks come before the assignment, so a refused path leaves the old directory in
  // place.
  if (!boost::filesystem::exists(p, error)) throw Error(texts::no_download_directory, codes::plain);
  if (!boost::filesystem::is_directory(p, error))
    throw Error(texts::download_not_directory, codes::plain);
  download_directory = path;
  queue->post_folder_setting(flag);
}

}  // namespace engine
