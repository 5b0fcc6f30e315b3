// Sign-in and logout: the operations through which the signed-in state
// begins and ends.
#include <cctype>
#include <limits>

#include "engine/error.hh"
#include "engine/limits.hh"
#include "engine/person_reasons.hh"
#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/sync/scope.hh"
#include "server/notifications/notification_client.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"

VIMO_LOG_COMPONENT("engine.login");

namespace engine {

namespace {

constexpr const char* login_thread_name = "login";
constexpr const char* connected_watch_name = "watch c";
constexpr const char* idle_watch_name = "watch i";
constexpr const char* logout_thread_name = "logout server request";

// The facade's sign-in limit: the environment's number of seconds, else
// the built-in one.
sched::Duration default_sign_in_limit() {
  std::string text = vimo::os::getenv(texts::env_sign_in_seconds, "");
  if (text.empty()) return sched::Duration(limits::sign_in_wait_us);
  std::size_t used = 0;
  long long seconds = 0;
  try {
    seconds = std::stoll(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text[0] == '+' || seconds < 1 ||
      seconds > std::numeric_limits<std::int32_t>::max())
    throw ConfigurationError(
        vimo::format_string(texts::bad_sign_in_seconds, texts::env_sign_in_seconds, text));
  return sched::duration_seconds(static_cast<std::int32_t>(seconds));
}

std::string lower_case(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

void State::await_login(const std::function<void()>& body, sched::OptionalDuration timeout) {
  if (client.logged_in) logout();
  login_idle_barrier.close();
  sched::Scheduler& scheduler = sched::scheduler();
  // An earlier login still running (its caller's limit passed) ends first:
  // nothing deletes a coroutine that runs.
  if (login_thread && !login_thread->done()) login_thread->terminate_now();
  login_thread.reset();
  login_thread = std::make_unique<sched::Thread>(
      scheduler, login_thread_name, [body] { body(); }, false);
  login_waiter = scheduler.current();
  vimo::SafeFinally reset_waiter([this] { login_waiter = nullptr; });
  bool ended;
  {
    sched::Scope scope;
    scope.run_background(connected_watch_name, [this, &scope] {
      sched::wait(connected_barrier);
      scope.terminate_now();
    });
    scope.run_background(idle_watch_name, [this, &scope] {
      sched::wait(login_idle_barrier);
      scope.terminate_now();
    });
    ended = sched::wait_for(scope, timeout);
    scope.terminate_now();
  }
  VIMO_LOG(2, "%s: sign-in wait over (%s), signed in: %s", *this, ended ? "ended" : "time limit",
           client.logged_in);
  if (client.logged_in && session_up) return;
  if (!ended) {
    // The attempt's own text already says that the service cannot be reached.
    if (login_unreachable) throw SignInError(login_error_text, codes::unreachable);
    throw SignInError(texts::login_incomplete, codes::sign_in_failed);
  }
  // The attempt ended without a session and without raising into this
  // coroutine (a logout cancelled it, or it failed before it could).
  throw SignInError(
      login_error_text.empty() ? std::string(texts::login_incomplete) : login_error_text,
      codes::sign_in_failed);
}

void State::sign_in(const std::string& email, const std::string& password, const Descriptor& t1,
                    const Descriptor& t2, const Descriptor& t3, const Descriptor& t4,
                    const Descriptor& t5) {
  sign_in(email, password, default_sign_in_limit(), t1, t2, t3, t4, t5);
}

void State::sign_in(const std::string& email, const std::string& password,
                    sched::OptionalDuration timeout, const Descriptor& t1, const Descriptor& t2,
                    const Descriptor& t3, const Descriptor& t4, const Descriptor& t5) {
  ChannelHolder none;
  sign_in(email, password, none, timeout, t1, t2, t3, t4, t5);
}

void State::sign_in(const std::string& email, const std::string& password,
                    ChannelHolder& channel_client, sched::OptionalDuration timeout,
                    const Descriptor& t1, const Descriptor& t2, const Descriptor& t3,
                    const Descriptor& t4, const Descriptor& t5) {
  // Owned by this call: the login coroutine may take it over, and it may
  // outlive this call, so it holds the client through a shared cell.
  auto holder = std::make_shared<ChannelHolder>(std::move(channel_client));
  await_login([this, holder, email, password, t1, t2, t3, t4,
               t5] { login(email, password, *holder, t1, t2, t3, t4, t5); },
              timeout);
}

void State::sign_in_with_text(const std::string& text, const Descriptor& t1, const Descriptor& t2,
                              const Descriptor& t3, const Descriptor& t4, const Descriptor& t5,
                              const Descriptor& t6) {
  ChannelHolder none;
  sign_in_with_text(text, none, t1, t2, t3, t4, t5, t6, default_sign_in_limit());
}

void State::sign_in_with_text(const std::string& text, ChannelHolder& channel_client,
                              const Descriptor& t1, const Descriptor& t2, const Descriptor& t3,
                              const Descriptor& t4, const Descriptor& t5, const Descriptor& t6,
                              sched::OptionalDuration timeout) {
  auto holder = std::make_shared<ChannelHolder>(std::move(channel_client));
  await_login([this, holder, text, t1, t2, t3, t4, t5,
               t6] { login_with_text(*holder, text, t1, t2, t3, t4, t5, t6); },
              timeout);
  queue->post_second_login_result(true, "");
}

void State::create_account(const std::string& name, const std::string& email,
                           const std::string& password, const Descriptor& t1, const Descriptor& t2,
                           const Descriptor& t3, const Descriptor& t4, const Descriptor& t5) {
  VIMO_LOG(2, "%s: creating the account of %s", *this, name);
  std::string email_lower = lower_case(email);
  try {
    logout();
  } catch (const vimo::Error& e) {
    VIMO_LOG(2, "%s: logout before the account creation: %s", *this, e.what());
  }
  std::string error_text;
  vimo::SafeFinally report([this, &email_lower, &error_text] {
    NotificationQueue::set_user_text(email_lower);
    queue->post_account_report(false, error_text, "", boost::none, boost::none);
  });
  Descriptor extra;
  if (!login_text.empty()) extra = login_text;
  server::AccountCreated created;
  try {
    created = require_logged_in(false).create_account(email_lower, name, password, extra);
  } catch (const vimo::Error&) {
    error_text = reason_for_person();
    throw;
  }
  report.abort();
  VIMO_LOG(3, "%s: account of %s created", *this, name);
  NotificationQueue::set_user_text(created.result_text);
  queue->post_account_report(true, "", "", boost::none, boost::none);
  login_text.clear();
  sign_in(email_lower, password, t1, t2, t3, t4, t5);
}

void State::logout_request(bool& done) {
  client.logout();
  done = true;
  VIMO_LOG(1, "%s: logged out", *this);
  queue->post_logout_result(true, "");
}

void State::logout() {
  sched::Scheduler* scheduler = sched::current_scheduler();
  sched::Thread* self = scheduler ? scheduler->current() : nullptr;
  // A sign-in still trying (or pausing between tries) ends at once.
  if (login_thread && login_thread.get() != self && !login_thread->done())
    login_thread->terminate_now();
  sched::Mutex::Lock lock(login_mutex);
  connected_barrier.close();
  VIMO_LOG_SCOPE(2, "%s: logout", *this);
  stop_background();
  if (!client.logged_in) {
    VIMO_LOG(3, "%s: not logged in", *this);
    login_idle_barrier.open();
    return;
  }
  try {
    bool done = false;
    {
      sched::Scope scope;
      scope.run_background(logout_thread_name, [this, &done] { logout_request(done); });
      sched::wait_for(scope, sched::Duration(limits::logout_wait_us));
    }
    if (!done) {
      VIMO_WARNING("%s: the service did not confirm the logout in time", *this);
      client.logged_in = false;
      queue->post_logout_result(false, texts::logout_timeout);
    }
  } catch (const vimo::Exception& e) {
    VIMO_WARNING("%s: logout failed: %s", *this, vimo::exception_string());
    client.logged_in = false;
    queue->post_logout_result(false, reason_for_person());
  }
  if (channel) channel->disconnect();
  login_idle_barrier.open();
}

void State::disconnect() {
  if (connected_barrier.opened()) {
    logout();
    return;
  }
  VIMO_LOG(2, "%s: disconnecting without the service", *this);
  sched::Scheduler* scheduler = sched::current_scheduler();
  sched::Thread* self = scheduler ? scheduler->current() : nullptr;
  if (login_thread && login_thread.get() != self && !login_thread->done())
    login_thread->terminate_now();
  sched::Mutex::Lock lock(login_mutex);
  stop_background();
  // The session is gone here: the flag goes with it, so that nothing acts
  // as signed in without a session.
  client.logged_in = false;
  login_idle_barrier.open();
}

}  // namespace engine
